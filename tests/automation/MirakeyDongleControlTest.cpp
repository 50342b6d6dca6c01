// The dongle operations over the real controller on simulated dongles: what a client sees
// while a connection comes up and goes down again.
#include "automation/MirakeyDongleControl.h"
#include "automation/VidmiraAutomationError.h"
#include "automation/VidmiraAutomationService.h"
#include "tests/dongle/DongleScenario.h"
#include "tests/fakes/FakeAutomationCaptureEngine.h"

using namespace vidmira;

namespace {

class MirakeyDongleControlTest : public vidmira::testing::DongleScenario {
protected:
    void SetUp() override
    {
        DongleScenario::SetUp();
        addDongles();
        start();
        AppPreferences::shared().setAutomationReadAccessEnabled(true);
        AppPreferences::shared().setAutomationControlEnabled(true);
        service = std::make_unique<VidmiraAutomationService>(std::make_shared<tests::FakeAutomationCaptureEngine>(),
                                                             std::make_shared<MirakeyDongleControl>(*controller),
                                                             AppPreferences::shared());
    }
    void TearDown() override
    {
        service.reset();
        DongleScenario::TearDown();
    }

    // Each listed dongle as "name state" with a "*" for the selected one.
    QStringList listed()
    {
        QStringList rows;
        for (const auto& dongle : service->listMirakeys())
            rows << dongle.name + u' ' + dongle.state + (dongle.selected ? QStringLiteral(" *") : QString());
        return rows;
    }

    QString idText(const QUuid& id) const { return id.toString(QUuid::WithoutBraces).toUpper(); }

    std::unique_ptr<VidmiraAutomationService> service;
};

TEST_F(MirakeyDongleControlTest, FollowsTheControllerThroughConnectAndDisconnect)
{
    EXPECT_EQ(listed(), QStringList({"Mirakey 1A2B disconnected", "Mirakey 2C3D disconnected"}));
    EXPECT_EQ(service->listMirakeys().front().id, idText(dongleA));

    AppPreferences::shared().setMirakeyFriendlyName(QStringLiteral("Desk"), dongleB);
    const auto connecting = service->connectMirakey(idText(dongleB).toLower());
    EXPECT_TRUE(connecting.success);
    EXPECT_EQ(connecting.message, "Connecting to Desk.");
    // The answer does not wait for the link: the dongle is selected and still coming up.
    EXPECT_EQ(listed(), QStringList({"Mirakey 1A2B disconnected", "Desk connecting *"}));
    EXPECT_FALSE(controller->isReady());

    settle();
    EXPECT_TRUE(controller->isReady());
    EXPECT_EQ(listed(), QStringList({"Mirakey 1A2B disconnected", "Desk connected *"}));
    // Asking again for the selected dongle still answers success.
    EXPECT_TRUE(service->connectMirakey(idText(dongleB)).success);
    settle();
    EXPECT_EQ(listed(), QStringList({"Mirakey 1A2B disconnected", "Desk connected *"}));

    EXPECT_EQ(service->disconnectMirakey().message, "Disconnecting Mirakey.");
    settle();
    EXPECT_FALSE(controller->isReady());
    EXPECT_EQ(listed(), QStringList({"Mirakey 1A2B disconnected", "Desk disconnected"}));
    // With nothing connected, disconnecting still answers success.
    EXPECT_TRUE(service->disconnectMirakey().success);
}

TEST_F(MirakeyDongleControlTest, RefusesADongleTheControllerHasNotFound)
{
    const QUuid unknown = platform::peripheralIdForAddress(0xA1B2C3D4FFFF);
    for (const QString& id : {idText(unknown), QStringLiteral("not a uuid"), QString()}) {
        try {
            service->connectMirakey(id);
            ADD_FAILURE() << id.toStdString();
        } catch (const VidmiraAutomationError& error) {
            EXPECT_EQ(error.description(), "The requested Mirakey is not available.") << id.toStdString();
        }
    }
    EXPECT_EQ(controller->selectedDongleID(), std::nullopt);
}

} // namespace
