#pragma once

#include "bench/support/SpawnedProgram.h"
#include "shell/ApplicationWiring.h"
#include "foundation/AppPreferences.h"
#include "foundation/Console.h"
#include "capture/DeviceObj.h"
#include "dongle/MirakeyController.h"
#include "platform/audio/simulated/SimulatedAudioSystem.h"
#include "platform/bluetooth/SystemWakeSource.h"
#include "platform/bluetooth/simulated/SimulatedBluetoothCentral.h"
#include "platform/video/FourCharCode.h"
#include "platform/video/simulated/SimulatedCaptureSystem.h"
#include "platform/video/simulated/SimulatedFormats.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vidmira::bench {

// An X server of the bench's own when the environment names none; ends with the object.
class OwnXDisplay {
public:
    OwnXDisplay()
    {
        const char* display = std::getenv("DISPLAY");
        if (display && *display)
            return;
        int pipe[2];
        if (::pipe(pipe) != 0)
            return;
        ChildDescriptors descriptors;
        // The read end goes first: it may be the very number the write end is moved to.
        descriptors.close(pipe[0]).move(pipe[1], 3);
        // Its complaints about displays already taken, while it looks for a free one, stay out
        // of the bench's output.
        descriptors.open(STDERR_FILENO, "/dev/null", O_WRONLY);
        const int spawned = spawnProgram(server_, {"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24",
                                                   "-nolisten", "tcp", "-noreset"},
                                         descriptors);
        ::close(pipe[1]);
        std::string number;
        char c = 0;
        while (spawned == 0 && ::read(pipe[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(pipe[0]);
        if (spawned != 0 || number.empty()) {
            std::fprintf(stderr, "no X display: DISPLAY is unset and Xvfb did not start\n");
            std::exit(1);
        }
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
    }
    ~OwnXDisplay()
    {
        if (server_ <= 0)
            return;
        ::kill(server_, SIGTERM);
        ::waitpid(server_, nullptr, 0);
    }
    OwnXDisplay(const OwnXDisplay&) = delete;
    OwnXDisplay& operator=(const OwnXDisplay&) = delete;

private:
    pid_t server_ = 0;
};

// The whole application as a user runs it, main window and renderer included, showing a
// simulated 1920 x 1080 source of moving colour bars at 60 frames per second, in folders of
// its own, without a session bus and on an X display (its own when DISPLAY is unset).
// run() takes over the main thread until the application has quit: work runs on a thread
// of its own once the window shows the picture and the automation socket answers, and the
// application quits through its orderly termination when work returns.
class ShowingApplication {
public:
    ShowingApplication()
    {
        ::mkdir(home_.c_str(), 0700);
        ::mkdir(runtime_.c_str(), 0700);
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home_ + "/.config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    ShowingApplication(const ShowingApplication&) = delete;
    ShowingApplication& operator=(const ShowingApplication&) = delete;

    // The application's exit status; 1 when it never became ready.
    int run(int argc, char** argv, std::function<void(ShowingApplication&)> work)
    {
        ApplicationHooks hooks;
        hooks.prepare = [this] {
            Console::setMirror([this](const QString& line) {
                if (line.contains(QStringLiteral("Borderless window launched and shown.")))
                    windowShown_ = true;
            });
            auto system = std::make_shared<platform::simulated::SimulatedCaptureSystem>();
            platform::simulated::SimulatedDeviceSpec spec;
            spec.uniqueID = "bench-1080p60";
            spec.localizedName = "Bench Capture";
            spec.formats = {platform::simulated::format(1920, 1080, platform::pixelformat::yuyv,
                                                        {platform::simulated::fixedRate(60)})};
            system->addDevice(spec)->setPainter(platform::simulated::colorBars());
            DeviceObj::installSharedForTesting(system, AppPreferences::shared(),
                                              std::make_shared<platform::simulated::SimulatedAudioSystem>());
            MirakeyController::installSharedForTesting(std::make_shared<platform::simulated::SimulatedBluetoothCentral>(),
                                                       std::make_unique<platform::ManualWakeSource>(),
                                                       AppPreferences::shared());
        };
        std::atomic<bool> ready{false};
        std::thread worker([&] {
            ready = waitUntilShowing();
            if (ready)
                work(*this);
            QMetaObject::invokeMethod(
                qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        });
        const int status = runApplication(argc, argv, hooks);
        worker.join();
        return ready ? status : 1;
    }

    std::string socketPath() const { return connectionFile().value("socket_path").toString().toStdString(); }
    QString token() const { return connectionFile().value("token").toString(); }

private:
    QJsonObject connectionFile() const
    {
        QFile file(QString::fromStdString(home_ + "/.local/share/Vidmira/Automation/connection.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    // The window shows the picture and the socket is advertised; then a few seconds for
    // the start-up work (the recogniser's warm-up among it) to settle.
    bool waitUntilShowing()
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!(windowShown_ && connectionFile().value("pid").toInteger() == ::getpid())) {
            if (std::chrono::steady_clock::now() > giveUp) {
                std::fprintf(stderr, "the application did not show its window and socket within 60 s\n");
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::this_thread::sleep_for(std::chrono::seconds(3));
        return true;
    }

    QTemporaryDir root_{QStringLiteral("/tmp/vbench-XXXXXX")};
    std::string home_ = root_.path().toStdString() + "/home";
    std::string runtime_ = root_.path().toStdString() + "/run";
    std::atomic<bool> windowShown_{false};
};

} // namespace vidmira::bench
