// What the application delegate takes from automation: the real server, and the shared
// service's published activity for the main window's badge.
#include "automation/AutomationServerControl.h"

#include "automation/LocalAutomationServer.h"
#include "automation/VidmiraAutomationService.h"

namespace vidmira {

namespace {

class LocalAutomationServerControl final : public AutomationServerControl {
public:
    void start() override { server_.start(); }
    void stop() override { server_.stop(); }

private:
    LocalAutomationServer server_;
};

// The service lives as long as the process; the badge holds this view of it.
class SharedServiceActivity final : public AutomationActivitySource {
public:
    bool isActive() const override { return VidmiraAutomationService::shared().isActive(); }
    const std::optional<QString>& activityDescription() const override
    {
        return VidmiraAutomationService::shared().activityDescription();
    }
    void observeActivity(QObject* context, std::function<void()> changed) override
    {
        VidmiraAutomationService::shared().observeActivity(context, std::move(changed));
    }
};

} // namespace

std::unique_ptr<AutomationServerControl> makeLocalAutomationServer()
{
    return std::make_unique<LocalAutomationServerControl>();
}

std::unique_ptr<AutomationActivitySource> makeAutomationActivitySource()
{
    return std::make_unique<SharedServiceActivity>();
}

} // namespace vidmira
