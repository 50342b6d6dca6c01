#pragma once

#include <QObject>
#include <QString>

#include <deque>
#include <functional>

namespace vidmira::controller {

// The alert that tells the user a file in the download folder could not be saved.
// Alerts are shown one after another, never one inside another: the next waits until
// the user has dismissed the one on screen.
class SaveErrorAlerts {
public:
    struct Alert {
        QString messageText;
        QString informativeText;
    };
    // Shows an alert with one "OK" button without blocking, and calls dismissed once the
    // user has closed it. Installed by the application; main thread.
    using Presenter = std::function<void(const Alert& alert, std::function<void()> dismissed)>;

    static Alert alertFor(const QString& errorDescription);

    void setPresenter(Presenter presenter) { presenter_ = std::move(presenter); }
    // Main thread.
    void show(const QString& errorDescription);
    // Any thread: shown from the main thread, after any already on screen.
    void showFromAnyThread(const QString& errorDescription);
    bool isShowing() const { return showing_; }
    std::size_t pendingCount() const { return pending_.size(); }

private:
    void showNext();

    Presenter presenter_;
    std::deque<Alert> pending_;
    bool showing_ = false;
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
    // Alerts posted to the main thread reach the part only while this lives.
    QObject lifetime_;
};

} // namespace vidmira::controller
