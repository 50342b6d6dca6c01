// The application delegate's automation server: the real one, over the shared service.
#include "app/AutomationServerControl.h"
#include "automation/LocalAutomationServer.h"

namespace vidmira {

namespace {

class LocalAutomationServerControl final : public AutomationServerControl {
public:
    void start() override { server_.start(); }
    void stop() override { server_.stop(); }

private:
    LocalAutomationServer server_;
};

} // namespace

std::unique_ptr<AutomationServerControl> makeLocalAutomationServer()
{
    return std::make_unique<LocalAutomationServerControl>();
}

} // namespace vidmira
