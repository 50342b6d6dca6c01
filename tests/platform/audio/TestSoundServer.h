#pragma once

#include <string>

namespace vidmira::testing {

// A PulseAudio daemon of the test's own, as a user without the system's instance would
// run it: a null sink "testsink" and a 440 Hz sine source "testsine", its socket in a
// fresh folder. Stopped, and its folder removed, when the object goes.
class TestSoundServer {
public:
    TestSoundServer();
    ~TestSoundServer();
    TestSoundServer(const TestSoundServer&) = delete;
    TestSoundServer& operator=(const TestSoundServer&) = delete;

    bool started() const { return started_; }
    // Ends the daemon and waits (bounded) until it is gone; start() brings it back on the
    // same address, as a user's sound server restarts.
    void stop();
    bool start();
    // Stops and continues the daemon's process: while frozen it takes connections and
    // answers nothing.
    bool freeze();
    bool thaw();
    // The daemon's own log when it could not be started.
    const std::string& failure() const { return failure_; }
    // "unix:<socket>", for clients.
    const std::string& address() const { return address_; }
    // Runs pactl against the server; true when it succeeded.
    bool control(const std::string& arguments) const;

private:
    int pid() const;

    std::string folder_;
    std::string startCommand_;
    std::string address_;
    bool started_ = false;
    std::string failure_;
};

} // namespace vidmira::testing
