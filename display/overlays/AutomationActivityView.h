#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace vidmira {

class AppPreferences;
class AutomationActivitySource;

// The caption of the badge: the activity's description on one line, else "Automation".
QString automationBadgeCaption(const std::optional<QString>& description);

// The badge in the display's top-right corner that tells the user automation is driving
// Vidmira: a dark capsule with a sparkles glyph and the running operation's description on
// one line. It shows exactly while the service is active and the user's "show automation
// activity" setting is on, and passes the pointer through to the video below. It follows the
// service once per turn of the main thread, showing what holds when the turn ends: an
// activity begun and ended within one turn (a status request) never shows it.
class AutomationActivityView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInset = 14;
    static constexpr int kHeight = 30;
    static constexpr int kEndSpace = 12;
    static constexpr int kSpacing = 7;
    static constexpr int kFontPixelSize = 10; // the caption text style
    static constexpr double kBackgroundAlpha = 0.72;

    // host is the content view; source and preferences outlive this widget.
    AutomationActivityView(QWidget* host, AutomationActivitySource& source, AppPreferences& preferences);

    // The text shown, cut to fit when the badge is at its widest.
    QString shownCaption() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void refreshAtTurnEnd();
    int glyphSize() const;

    AutomationActivitySource& source_;
    AppPreferences& preferences_;
    QString caption_;
    bool refreshPending_ = false;
};

} // namespace vidmira
