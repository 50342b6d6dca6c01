#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace vidmira::ui {

// Several published properties often change together, and a command's own handler may be
// what changed them: one rebuild on the next turn of the main loop covers them all and
// never rebuilds a menu from inside one of its handlers.
class CoalescedRebuild {
public:
    CoalescedRebuild(QObject& owner, std::function<void()> rebuild);
    void request();

private:
    QPointer<QObject> owner_;
    std::function<void()> rebuild_;
    bool queued_ = false;
};

} // namespace vidmira::ui
