#pragma once

#include "foundation/AppPreferences.h"
#include "foundation/PreferencesStore.h"
#include "automation/LocalAutomationServer.h"
#include "automation/VidmiraAutomationService.h"
#include "tests/fakes/FakeAutomationCaptureEngine.h"
#include "tests/fakes/FakeAutomationDongleControl.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vidmira::bench {

// The real automation service and socket server, in folders of their own, over a capture
// engine with a 1920 x 1080 device in use, so that no request waits for discovery. Made
// and used on the main thread, whose event loop must run while clients call.
class BenchApplication {
public:
    BenchApplication()
    {
        ::mkdir(home_.c_str(), 0700);
        ::mkdir(runtime_.c_str(), 0700);
        using Engine = tests::FakeAutomationCaptureEngine;
        capture_->initialized = true;
        capture_->deviceList = {Engine::makeDevice(
            "sim-1", "Test Capture", std::vector<Engine::Mode>{Engine::makeMode(1920, 1080, 60, "1920x1080-60.000-1")})};
        capture_->active = capture_->deviceList[0];
        capture_->mode = {{"1920x1080-60.000-1", 1920, 1080, 60}};
        service_ = std::make_unique<VidmiraAutomationService>(
            capture_, std::make_shared<tests::FakeAutomationDongleControl>(), preferences_);
        LocalAutomationServer::Options options;
        options.operations = [this]() -> AutomationOperations& { return *service_; };
        options.home = home_;
        options.runtimeFolder = runtime_;
        server_ = std::make_unique<LocalAutomationServer>(options);
        server_->start();
    }
    ~BenchApplication() { server_->stop(); }
    BenchApplication(const BenchApplication&) = delete;
    BenchApplication& operator=(const BenchApplication&) = delete;

    bool isRunning() const { return server_->isRunning(); }
    tests::FakeAutomationCaptureEngine& capture() { return *capture_; }
    // The home folder that holds the connection file, for vidmira-mcp's HOME.
    const std::string& home() const { return home_; }
    std::string socketPath() const { return server_->paths()->socketPath; }
    QString token() const
    {
        QFile file(QString::fromStdString(server_->paths()->connectionInfoPath));
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll()).object().value("token").toString();
    }

private:
    QTemporaryDir root_{QStringLiteral("/tmp/vbench-XXXXXX")};
    std::string home_ = root_.path().toStdString() + "/home";
    std::string runtime_ = root_.path().toStdString() + "/run";
    AppPreferences preferences_{makeMemoryPreferencesStore()};
    std::shared_ptr<tests::FakeAutomationCaptureEngine> capture_ = std::make_shared<tests::FakeAutomationCaptureEngine>();
    std::unique_ptr<VidmiraAutomationService> service_;
    std::unique_ptr<LocalAutomationServer> server_;
};

} // namespace vidmira::bench
