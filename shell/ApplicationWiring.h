#pragma once

#include <functional>

namespace vidmira {

// What a program adds to the application's wiring.
struct ApplicationHooks {
    // Runs once the application object exists, before the settings and the capture
    // controller are first used (the test bed stores its settings and installs its
    // simulated capture system here).
    std::function<void()> prepare;
};

// The whole application: windowing platform, one instance per user, the capture
// controller, the delegate and the launch window, the termination signals; returns the
// exit status. vidmira and the test bed both run through here.
int runApplication(int argc, char** argv, const ApplicationHooks& hooks = {});

} // namespace vidmira
