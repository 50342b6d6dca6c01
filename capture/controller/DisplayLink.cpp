// The controller's way to the display window's view controller.
#include "capture/controller/DisplayLink.h"

#include "foundation/Console.h"
#include "platform/dispatch/MainThread.h"

#include <QPointer>

namespace vidmira::controller {

namespace {

QString objectDescription(const void* object)
{
    return QStringLiteral("DisplayViewController(0x") + QString::number(reinterpret_cast<quintptr>(object), 16) + u')';
}

} // namespace

void DisplayLink::setDisplayWindowLookup(std::function<std::shared_ptr<DisplayViewController>()> lookup)
{
    displayWindowLookup_ = std::move(lookup);
}

void DisplayLink::setBeepHandler(std::function<void()> beep)
{
    beep_ = std::move(beep);
}

bool DisplayLink::setViewController(const std::shared_ptr<DisplayViewController>& viewController)
{
    threading::expectMainThread("setViewController");
    // Registering the controller already held changes nothing and returns false. An expired one
    // reads as null, so passing null then also returns false.
    if (this->viewController() == viewController)
        return false;
    threading::expectNoLockHeld("display window lookup");
    if (displayWindowLookup_) {
        const auto shown = displayWindowLookup_();
        // While the lookup yields a controller, only that one is accepted; even null is refused,
        // so the shown window cannot be unregistered. Without a shown window any controller is
        // taken.
        if (shown && shown != viewController) {
            Console::log("Ignoring non-display ViewController registration while the display window is active.");
            return false;
        }
    }
    // Only a weak pointer is stored, so the registration lapses by itself once the controller's
    // owners release it.
    viewController_.write(viewController);
    Console::log(QStringLiteral("✅ ViewController successfully assigned and retained: ")
                 + objectDescription(viewController.get()) + u'.');
    return true;
}

void DisplayLink::presentDisplayMessage(const QString& text)
{
    // The lookup and the beep belong to the main thread, so they are read inside the posted work
    // and not by the caller.
    platform::postToMain([alive = QPointer<QObject>(&lifetime_), this, text] {
        if (!alive)
            return;
        const auto& me = *this;
        std::shared_ptr<DisplayViewController> target;
        if (me.displayWindowLookup_)
            target = me.displayWindowLookup_();
        // The shown window comes first, then the registered controller; the beep stands in when
        // there is neither.
        if (!target)
            target = me.viewController();
        threading::expectNoLockHeld("display message");
        if (target)
            target->showTransientMessage(text, 2.2);
        else if (me.beep_)
            me.beep_();
    });
}

} // namespace vidmira::controller
