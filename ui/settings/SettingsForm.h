#pragma once

#include "ui/settings/PickerItem.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QVBoxLayout;

namespace vidmira::ui {

// A settings pane's frame: a scrolling column of titled sections. Panes add their
// sections in order; the column ends in a stretch. A pane is drawn anew from the published
// state after every change it hears of, once the change has been made: a control that
// reports the user's change never sees the pane rebuilt under it.
class SettingsForm : public QWidget {
    Q_OBJECT

public:
    explicit SettingsForm(QWidget* parent = nullptr);

    // A titled section whose rows are labels with a value or control at the trailing side.
    QFormLayout* addSection(const QString& title);
    // Shows or hides the section that holds the layout.
    static void setSectionVisible(QFormLayout* section, bool visible);

    // A picker or slider the pointer's wheel passes over scrolls the pane instead, unless
    // the user gave it the focus: scrolling through the pane never changes a setting.
    void keepWheelForScrolling(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Draws the pane from the published state.
    virtual void refresh() = 0;
    // A refresh once the events now queued have run; repeated calls make one.
    void scheduleRefresh();
    template <typename Sender, typename Signal>
    void refreshOn(Sender* sender, Signal signal)
    {
        connect(sender, signal, this, &SettingsForm::scheduleRefresh);
    }

private:
    QVBoxLayout* column_ = nullptr;
    QWidget* viewport_ = nullptr;
    bool refreshScheduled_ = false;
};

// A small text in the secondary colour, wrapping, for notes under controls.
QLabel* makeCaptionNote(QWidget* parent = nullptr);
// Sets the note's text and shows it, or hides it without one.
void showNote(QLabel* note, const std::optional<QString>& text);

// Brings a picker to the items and the selection without it reporting a change: the items
// are replaced only when they differ, and no selected item means none shown. The tag of
// the item at index i is itemData(i).
void syncPicker(QComboBox* picker, const PickerItems& items, const std::optional<QString>& selection);
QString pickerTag(const QComboBox* picker, int index);

// Sets a switch's state without it reporting a change.
void syncToggle(QCheckBox* toggle, bool checked, bool enabled = true);

} // namespace vidmira::ui
