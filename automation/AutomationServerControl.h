#pragma once

#include <memory>

namespace vidmira {

class AutomationActivitySource;

// What the application delegate needs of the local automation server: it starts the
// server when launching has finished and stops it first thing when terminating.
class AutomationServerControl {
public:
    virtual ~AutomationServerControl() = default;

    // Returns once the listener is set up or its failure has been logged; never throws.
    virtual void start() = 0;
    // Returns once the listener is closed and its socket and connection files are removed.
    virtual void stop() = 0;
};

// The application's server, made once by the delegate and never replaced; it does not
// listen until start().
std::unique_ptr<AutomationServerControl> makeLocalAutomationServer();

// The automation service's published activity, which the main window's badge shows.
std::unique_ptr<AutomationActivitySource> makeAutomationActivitySource();

} // namespace vidmira
