#pragma once

#include "tests/support/CaptureScenario.h"
#include "tests/frames/BgraTestFrames.h"
#include "tests/fakes/FakeDisplayViewController.h"
#include "tests/fakes/FakeTextRecognizer.h"
#include "tests/support/EnvironmentVariable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <future>

namespace vidmira::testing {

// The controller with a scripted recogniser, a recording clipboard, recorded alerts that
// stay open until the test dismisses them, and a home folder of its own whose download
// folder starts empty.
class StillsScenario : public CaptureScenario {
protected:
    QTemporaryDir home;
    EnvironmentVariable homeVariable{"HOME", QFile::encodeName(home.path()).constData()};
    EnvironmentVariable configVariable{"XDG_CONFIG_HOME", nullptr};
    std::shared_ptr<FakeTextRecognizer> recognizer = std::make_shared<FakeTextRecognizer>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeDisplayViewController> display = std::make_shared<FakeDisplayViewController>();
    std::vector<controller::SaveErrorAlerts::Alert> alerts;
    std::vector<std::function<void()>> dismissals;

    QString downloads() const { return home.path() + QStringLiteral("/Downloads"); }

    void SetUp() override
    {
        CaptureScenario::SetUp();
        controller = std::make_unique<DeviceObj>(system, AppPreferences::shared());
        controller->setTextRecognizer(recognizer);
        controller->setClipboard(clipboard);
        controller->setDisplayWindowLookup([this] { return display; });
        controller->setSaveErrorAlertPresenter([this](const auto& alert, std::function<void()> dismissed) {
            alerts.push_back(alert);
            dismissals.push_back(std::move(dismissed));
        });
    }

    void TearDown() override
    {
        if (controller)
            controller->textRecognitionQueue()->sync([] {});
        CaptureScenario::TearDown();
    }

    // Lets the recognition queue and the main thread run out.
    void drain()
    {
        for (int round = 0; round < 3; ++round) {
            controller->textRecognitionQueue()->sync([] {});
            settle();
        }
    }

    // Moves virtual time with the recognition queue held until the clock has stopped, then
    // drains. A timer that falls due inside the step hands its pass to the queue while
    // advance() still moves the clock on to the step's end; unheld, the pass would read the
    // clock at either moment, whichever thread happened to run first.
    void advanceHoldingRecognition(double seconds)
    {
        std::promise<void> stopped;
        controller->textRecognitionQueue()->async([moved = stopped.get_future().share()] { moved.wait(); });
        clock.advance(seconds);
        stopped.set_value();
        drain();
    }

    void makeReady()
    {
        controller->startTextRecognitionPrewarmIfNeeded();
        drain();
        ASSERT_TRUE(controller->isTextRecognitionReady());
        takeLog();
    }

    // A 320 x 180 frame of one grey level, the latest frame from now on.
    void deliverFrame(std::uint8_t level = 128, int width = 320, int height = 180)
    {
        auto frame = makeBgraFrame(width, height, [level](int, int) { return Bgra{level, level, level, 255}; });
        controller->videoOutputQueue()->sync([&] { controller->captureOutput(frame); });
        settle();
    }

    QStringList messages() const
    {
        QStringList texts;
        for (const auto& [text, duration] : display->messages)
            texts.append(text);
        return texts;
    }

    QStringList downloadFiles() const
    {
        return QDir(downloads()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    QString logFileText() const
    {
        QFile file(downloads() + QStringLiteral("/ExtractedTextLog.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

} // namespace vidmira::testing
