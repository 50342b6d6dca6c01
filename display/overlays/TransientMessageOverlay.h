#pragma once

#include "display/overlays/TransientMessageView.h"
#include "platform/time/MainTimer.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace vidmira {

// Short notices over the bottom of the video that go away by themselves. One is visible at
// a time: a new message replaces the shown or fading one at once and stays its own full
// duration. After its duration a message fades out over 0.35 s and is removed. Each new
// message goes above every other overlay of the host. Main thread only.
class TransientMessageOverlay : public QObject {
    Q_OBJECT
public:
    static constexpr double kDefaultDuration = 2.2;
    static constexpr double kFadeSeconds = 0.35;

    // host is the content view the messages are laid over.
    explicit TransientMessageOverlay(QWidget* host);
    ~TransientMessageOverlay() override;

    void showTransientMessage(const QString& message, double duration = kDefaultDuration);

    // The visible message, or nullptr when none is shown.
    TransientMessageView* transientMessageView() const { return view_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dismiss();

    QPointer<QWidget> host_;
    QPointer<TransientMessageView> view_;
    platform::MainTimer dismissTimer_;
};

} // namespace vidmira
