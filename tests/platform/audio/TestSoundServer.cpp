#include "tests/platform/audio/TestSoundServer.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace vidmira::testing {

namespace {

// The session bus points nowhere: a daemon that finds one (or starts one on the X display)
// claims a well-known name there, and a second test's daemon running at the same time then
// refuses to start.
std::string environment(const std::string& folder)
{
    return "HOME='" + folder + "' XDG_RUNTIME_DIR='" + folder + "/run' PULSE_RUNTIME_PATH='" + folder
        + "/run/pulse' XDG_CONFIG_HOME='" + folder + "/config' DBUS_SESSION_BUS_ADDRESS='unix:path=" + folder
        + "/no-bus' DISPLAY= ";
}

} // namespace

TestSoundServer::TestSoundServer()
{
    std::vector<char> name = {'/', 't', 'm', 'p', '/', 'v', 'i', 'd', 'm', 'i', 'r', 'a', '-', 'p', 'a', '-',
                              'X', 'X', 'X', 'X', 'X', 'X', '\0'};
    if (!::mkdtemp(name.data()))
        return;
    folder_ = name.data();
    std::filesystem::create_directories(folder_ + "/run");
    const std::string socket = folder_ + "/run/native";
    address_ = "unix:" + socket;
    // Daemonised, the command returns once the server is ready; -n keeps the machine's
    // default configuration out.
    startCommand_ = environment(folder_)
        + "pulseaudio -n --daemonize=yes --use-pid-file=yes --exit-idle-time=-1 --disable-shm=yes"
          " --log-target=file:'" + folder_ + "/log'"
          " -L 'module-native-protocol-unix socket=" + socket + " auth-anonymous=1'"
          " -L 'module-null-sink sink_name=testsink'"
          " -L 'module-sine-source source_name=testsine frequency=440' >/dev/null 2>&1";
    start();
}

bool TestSoundServer::start()
{
    started_ = false;
    // A daemon that loses a race at start-up on a busy machine gets two more tries.
    for (int attempt = 0; attempt < 3 && !started_; ++attempt)
        started_ = std::system(startCommand_.c_str()) == 0;
    if (!started_) {
        std::ifstream log(folder_ + "/log");
        std::stringstream text;
        text << log.rdbuf();
        failure_ = text.str();
    }
    return started_;
}

void TestSoundServer::stop()
{
    if (!started_)
        return;
    thaw();
    const std::string kill = environment(folder_) + "pulseaudio --kill >/dev/null 2>&1";
    const std::string check = environment(folder_) + "pulseaudio --check >/dev/null 2>&1";
    [[maybe_unused]] const int ignored = std::system(kill.c_str());
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::system(check.c_str()) == 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    started_ = false;
}

int TestSoundServer::pid() const
{
    std::ifstream file(folder_ + "/run/pulse/pid");
    int value = 0;
    file >> value;
    return value;
}

bool TestSoundServer::freeze()
{
    const int process = pid();
    return process > 0 && ::kill(process, SIGSTOP) == 0;
}

bool TestSoundServer::thaw()
{
    const int process = pid();
    return process > 0 && ::kill(process, SIGCONT) == 0;
}

TestSoundServer::~TestSoundServer()
{
    if (folder_.empty())
        return;
    stop();
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
}

bool TestSoundServer::control(const std::string& arguments) const
{
    const std::string command = "PULSE_SERVER='" + address_ + "' pactl " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

} // namespace vidmira::testing
