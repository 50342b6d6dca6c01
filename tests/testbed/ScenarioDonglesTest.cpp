// The scenario's dongles as the test bed wires them: simulated, driven by the real
// controller, every report written to the scenario's report log.
#include "Scenario.h"

#include "foundation/AppPreferences.h"
#include "foundation/Console.h"
#include "dongle/MirakeyController.h"
#include "platform/time/VirtualClock.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vidmira::testbed {
namespace {

const QUuid accepting(QStringLiteral("8F0C2C1E-6B0A-4C1D-9E2F-0123456789AB"));
const QUuid refusing(QStringLiteral("8F0C2C1E-6B0A-4C1D-9E2F-0123456789AC"));

class ScenarioDonglesTest : public ::testing::Test {
protected:
    platform::VirtualClock clock;
    platform::ScopedClock scopedClock{clock};
    QTemporaryDir folder;
    std::shared_ptr<platform::simulated::SimulatedBluetoothCentral> central =
        std::make_shared<platform::simulated::SimulatedBluetoothCentral>();
    std::unique_ptr<MirakeyController> controller;

    void SetUp() override
    {
        AppPreferences::installSharedForTesting(makeMemoryPreferencesStore());
        Console::resetForTesting();
    }

    void start(const QByteArray& json)
    {
        const Scenario scenario = parseScenario(json, folder.path());
        addScenarioDongles(*central, scenario);
        controller = std::make_unique<MirakeyController>(central, nullptr, AppPreferences::shared());
        settle();
        for (const auto& event : scenario.events)
            events.push_back(event);
    }

    void settle()
    {
        for (int round = 0; round < 12; ++round) {
            QCoreApplication::sendPostedEvents();
            controller->sendQueue().sync([] {});
        }
    }

    QStringList logLines() const
    {
        QFile file(folder.filePath(QStringLiteral("reports.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    std::vector<ScenarioEvent> events;
};

TEST_F(ScenarioDonglesTest, EveryReportADongleReceivesReachesTheLog)
{
    start(R"({"dongles": [{"identifier": "8F0C2C1E-6B0A-4C1D-9E2F-0123456789AB", "name": "Mirakey 1A2B",
                           "pairing": "accept"},
                          {"identifier": "8F0C2C1E-6B0A-4C1D-9E2F-0123456789AC", "pairing": "refuse"}],
              "dongleReportLog": "reports.log",
              "events": [{"at": 9.0, "dongleDisconnect": "8F0C2C1E-6B0A-4C1D-9E2F-0123456789AB"}]})");
    ASSERT_EQ(controller->dongles().size(), 2);
    EXPECT_EQ(controller->displayName(accepting), QStringLiteral("Mirakey 1A2B"));
    EXPECT_EQ(controller->displayName(refusing), QStringLiteral("Mirakey 89AC"));
    EXPECT_TRUE(logLines().isEmpty());

    controller->connectTo(refusing);
    settle();
    EXPECT_FALSE(controller->isReady());

    controller->connectTo(accepting);
    settle();
    ASSERT_TRUE(controller->isReady());
    clock.advance(2.5);
    EXPECT_TRUE(controller->sendUSBKeyPress(0x04, 0x02));
    settle();
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 2);
    const QRegularExpression format(QStringLiteral("^\\d+\\.\\d{3} [0-9a-f]{30}$"));
    for (const auto& line : lines)
        EXPECT_TRUE(format.match(line).hasMatch()) << line.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("2.500 010200000000000000040000000000"));
    EXPECT_EQ(lines[1], QStringLiteral("2.500 010000000000000000000000000000"));

    ASSERT_EQ(events.size(), 1u);
    EXPECT_DOUBLE_EQ(events[0].at, 9.0);
    ASSERT_TRUE(events[0].applyToDongles);
    events[0].applyToDongles(*central);
    settle();
    EXPECT_FALSE(controller->isActive());
}

TEST_F(ScenarioDonglesTest, AReportLogThatCannotBeWrittenIsAnError)
{
    const Scenario scenario =
        parseScenario(R"({"dongleReportLog": "missing-folder/reports.log"})", folder.path());
    EXPECT_THROW(addScenarioDongles(*central, scenario), ScenarioError);
}

} // namespace
} // namespace vidmira::testbed
