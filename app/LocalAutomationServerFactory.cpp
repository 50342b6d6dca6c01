// The automation server and its published activity arrive with the automation subsystem;
// until they are linked here the application runs without automation, which is also what
// a failed start leaves, and the badge never shows.
#include "app/AutomationServerControl.h"

#include "display/overlays/AutomationActivitySource.h"

namespace vidmira {

namespace {

class NoAutomationServer final : public AutomationServerControl {
public:
    void start() override {}
    void stop() override {}
};

class NoAutomationActivity final : public AutomationActivitySource {
public:
    bool isActive() const override { return false; }
    const std::optional<QString>& activityDescription() const override { return none_; }
    // Nothing ever changes.
    void observeActivity(QObject*, std::function<void()>) override {}

private:
    const std::optional<QString> none_;
};

} // namespace

std::unique_ptr<AutomationActivitySource> makeAutomationActivitySource()
{
    return std::make_unique<NoAutomationActivity>();
}

std::unique_ptr<AutomationServerControl> makeLocalAutomationServer()
{
    return std::make_unique<NoAutomationServer>();
}

} // namespace vidmira
