#pragma once

#include <optional>
#include <string>

namespace vidmira::platform {

// What the environment says about the session bus.
struct SessionBusEnvironment {
    std::optional<std::string> address;       // DBUS_SESSION_BUS_ADDRESS, when set and not empty
    std::optional<std::string> runtimeFolder; // XDG_RUNTIME_DIR, when set and not empty
    bool runtimeBusExists = false;            // the user's bus socket, runtimeFolder + "/bus"
};

SessionBusEnvironment currentSessionBusEnvironment();

// Whether the session has a bus: the environment names one, or the user's bus socket is in
// the runtime folder. Anything else is no bus.
bool sessionBusPresent(const SessionBusEnvironment& environment);

// The address to set before anything asks the bus library for the session bus; absent when
// the session has a bus. Without one the library would go on to launch a bus of its own for
// the X display, which fails where no launcher is installed and keeps the buffer it read
// the launcher's answer into. The address given instead is the runtime folder's bus socket,
// which is not there, so asking fails at once (and finds a bus started there later); without
// a runtime folder it is an address of no known kind, which fails at once as well.
std::optional<std::string> sessionBusAddressToSet(const SessionBusEnvironment& environment);

// Applies sessionBusAddressToSet to this process's environment and answers whether the
// session has a bus. Called once, before the application object exists (Qt's accessibility
// bridge asks for the session bus as soon as the first window does) and before any other
// thread runs.
bool settleSessionBusAddress();

} // namespace vidmira::platform
