// The application's watcher, over the application's own capture engine, settings, model
// server and the desktop portal. Kept apart so that tests over fakes need not link the capture.
#include "automation/watcher/AutomationWatcher.h"

#include "foundation/AppPreferences.h"
#include "automation/DeviceObjCaptureEngine.h"
#include "automation/llm/LocalLLMService.h"
#include "automation/watcher/DesktopPortalUrlOpener.h"
#include "capture/DeviceObj.h"

#include <stdexcept>

namespace vidmira {

AutomationWatcher& AutomationWatcher::shared()
{
    auto& instance = sharedSlot();
    if (!instance)
        throw std::logic_error("The automation watcher was used before the application installed it.");
    return *instance;
}

void AutomationWatcher::installApplicationShared(AppPreferences& preferences)
{
    auto& instance = sharedSlot();
    if (!instance)
        instance = std::make_unique<AutomationWatcher>(Parts{
            std::make_shared<LocalLLMService>(),
            std::make_shared<DeviceObjCaptureEngine>(DeviceObj::shared()),
            std::make_shared<DesktopPortalUrlOpener>(QDBusConnection::sessionBus()),
            &preferences.defaults(),
            &PendingTriggers::shared(),
        });
}

} // namespace vidmira
