// The automation server arrives with the automation subsystem; until it is linked here the
// application runs without automation, which is also what a failed start leaves.
#include "app/AutomationServerControl.h"

namespace vidmira {

namespace {

class NoAutomationServer final : public AutomationServerControl {
public:
    void start() override {}
    void stop() override {}
};

} // namespace

std::unique_ptr<AutomationServerControl> makeLocalAutomationServer()
{
    return std::make_unique<NoAutomationServer>();
}

} // namespace vidmira
