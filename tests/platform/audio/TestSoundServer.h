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
    // "unix:<socket>", for clients.
    const std::string& address() const { return address_; }
    // Runs pactl against the server; true when it succeeded.
    bool control(const std::string& arguments) const;

private:
    std::string folder_;
    std::string address_;
    bool started_ = false;
};

} // namespace vidmira::testing
