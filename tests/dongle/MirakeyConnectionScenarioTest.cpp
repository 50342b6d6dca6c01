#include "DongleScenario.h"

#include <chrono>
#include <future>

namespace vidmira::testing {
namespace {

using platform::BluetoothState;
using platform::simulated::SimulatedPairing;

const char* const zeros = "000000000000000000000000000000";
const char* const keyboardRelease = "010000000000000000000000000000";
const char* const mouseRelease = "020000000000000000000000000000";
const char* const consumerRelease = "040000000000000000000000000000";

class MirakeyConnectionTest : public DongleScenario {};

TEST_F(MirakeyConnectionTest, HappyPathPairsWithResponseAndBecomesReady)
{
    addDongles();
    AppPreferences::shared().setMirakeyFriendlyName(QStringLiteral("Office"), dongleA);
    start();
    ASSERT_EQ(controller->dongles().size(), 2);
    EXPECT_EQ(controller->dongles()[0].name, QStringLiteral("Mirakey 1A2B"));
    EXPECT_EQ(rowState(dongleA), State::disconnected);

    controller->connectTo(dongleA);
    EXPECT_TRUE(controller->isActive());
    EXPECT_FALSE(controller->isReady());
    EXPECT_EQ(rowState(dongleA), State::connecting);
    settle();

    EXPECT_EQ(takeLog(), (QStringList{
                             "Mirakey BLE scanning for available dongles.",
                             "Mirakey BLE connecting to Office.",
                             "Mirakey BLE connected to Mirakey 1A2B; discovering input service.",
                             "Mirakey BLE requesting secure pairing with Mirakey 1A2B.",
                             "Mirakey BLE secure input ready: Mirakey 1A2B.",
                         }));
    EXPECT_TRUE(central->journal().contains(write(dongleA, zeros, "with")));
    EXPECT_TRUE(controller->isReady());
    EXPECT_EQ(controller->selectedDongleID(), dongleA);
    EXPECT_EQ(rowState(dongleA), State::connected);
    EXPECT_EQ(rowState(dongleB), State::disconnected);
    EXPECT_TRUE(received(dongleA).isEmpty()) << "the pairing write is not an input report";

    // Choosing the same dongle again changes nothing and logs nothing.
    controller->connectTo(dongleA);
    settle();
    EXPECT_TRUE(takeLog().isEmpty());
    EXPECT_TRUE(controller->isReady());
}

TEST_F(MirakeyConnectionTest, FailedAttemptsEndWithTheirMessageAndAreNotRetried)
{
    struct Case {
        const char* what;
        std::function<void(platform::simulated::SimulatedDongleSpec&)> script;
        QString message;
    };
    const Case cases[] = {
        {"pairing refused", [](auto& s) { s.pairing = SimulatedPairing::refuse; },
         "Mirakey BLE secure pairing failed: Authentication failed."},
        {"look-alike without encryption", [](auto& s) { s.pairing = SimulatedPairing::acceptUnencrypted; },
         "Mirakey BLE secure pairing failed: link is not encrypted."},
        {"no service", [](auto& s) { s.offersService = false; }, "Mirakey BLE input service not found."},
        {"no characteristic", [](auto& s) { s.offersCharacteristic = false; },
         "Mirakey BLE input characteristic not found."},
        {"service discovery error", [](auto& s) { s.serviceDiscoveryError = QStringLiteral("Timed out."); },
         "Mirakey BLE service discovery failed: Timed out."},
        {"characteristic discovery error",
         [](auto& s) { s.characteristicDiscoveryError = QStringLiteral("Timed out."); },
         "Mirakey BLE characteristic discovery failed: Timed out."},
        {"link fails", [](auto& s) { s.connectError = QStringLiteral("Host is down."); },
         "Mirakey BLE connection failed: Host is down."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        central = std::make_shared<platform::simulated::SimulatedBluetoothCentral>();
        auto dongle = spec(dongleA, QStringLiteral("Mirakey 1A2B"));
        c.script(dongle);
        central->addDongle(dongle);
        start();
        deactivations = 0;
        readyTurnedOn = 0;
        controller->connectTo(dongleA);
        settle();
        run(3.0, 0.1);

        const QStringList log = takeLog();
        EXPECT_TRUE(log.contains(c.message)) << log.join(u'\n').toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("Mirakey BLE disconnected.")));
        EXPECT_EQ(deactivations, 1);
        EXPECT_EQ(readyTurnedOn, 0);
        EXPECT_FALSE(controller->isActive());
        EXPECT_FALSE(controller->selectedDongleID());
        EXPECT_EQ(rowState(dongleA), State::disconnected);
        EXPECT_EQ(central->journal().count(line("connect", dongleA)), 1) << "no retry";
        EXPECT_EQ(central->peripheralState(dongleA), platform::PeripheralState::disconnected);
        controller.reset();
    }
}

TEST_F(MirakeyConnectionTest, LostLinkReconnectsAfterExactlyOneSecond)
{
    addDongles();
    start();
    makeReady(dongleA);

    central->dropLink(dongleA, QStringLiteral("Connection timed out."));
    settle();
    EXPECT_EQ(takeLog(), (QStringList{"Mirakey BLE disconnected: Connection timed out."}));
    EXPECT_EQ(deactivations, 1);
    EXPECT_FALSE(controller->isActive());
    EXPECT_EQ(rowState(dongleA), State::disconnected);

    constexpr double tick = 1.0 / 128; // exact in binary, so the steps add up to exactly 1 s
    run(1.0 - tick, tick);
    EXPECT_FALSE(central->journal().contains(line("connect", dongleA)));
    run(tick, tick);
    EXPECT_TRUE(central->journal().contains(line("connect", dongleA)));
    EXPECT_TRUE(controller->isReady());
    EXPECT_EQ(rowState(dongleA), State::connected);
}

TEST_F(MirakeyConnectionTest, ChoosingAnotherDongleInThatSecondSuppressesTheReconnection)
{
    addDongles();
    start();
    makeReady(dongleA);
    central->dropLink(dongleA);
    settle();
    EXPECT_TRUE(takeLog().contains(QStringLiteral("Mirakey BLE disconnected.")));

    run(0.5);
    controller->connectTo(dongleB);
    settle();
    run(2.0, 0.1);
    EXPECT_EQ(controller->selectedDongleID(), dongleB);
    EXPECT_TRUE(controller->isReady());
    EXPECT_FALSE(central->journal().contains(line("connect", dongleA)));
}

TEST_F(MirakeyConnectionTest, DisconnectWhileReadyReleasesEverythingBeforeTheCancel)
{
    addDongles();
    start();
    makeReady(dongleA);

    controller->disconnect();
    EXPECT_FALSE(controller->isActive());
    EXPECT_EQ(rowState(dongleA), State::disconnecting);
    settle();

    EXPECT_EQ(central->journal(), (QStringList{write(dongleA, keyboardRelease, "without"),
                                               write(dongleA, mouseRelease, "without"),
                                               write(dongleA, consumerRelease, "with"), line("cancel", dongleA)}));
    EXPECT_EQ(takeLog(), (QStringList{"Mirakey BLE input forwarding disabled."}));
    EXPECT_EQ(deactivations, 1);
    EXPECT_EQ(rowState(dongleA), State::disconnected);
    run(2.0, 0.1);
    EXPECT_TRUE(takeLog().isEmpty()) << "a requested disconnection neither logs nor reconnects";
    EXPECT_EQ(central->journal().count(line("connect", dongleA)), 0);

    // Nothing chosen: disconnecting again does nothing at all.
    controller->disconnect();
    settle();
    EXPECT_TRUE(takeLog().isEmpty());
    EXPECT_EQ(central->journal().size(), 4);
}

TEST_F(MirakeyConnectionTest, TheCancelWaitsForTheLastReleaseAtMostAQuarterSecond)
{
    addDongles();
    start();
    makeReady(dongleA);
    central->setLinkPace(2.0, 100); // the last release arrives only after 1.5 s

    controller->disconnect();
    settle();
    EXPECT_FALSE(central->journal().contains(line("cancel", dongleA)));
    constexpr double tick = 1.0 / 128;
    run(0.25 - tick, tick);
    EXPECT_FALSE(central->journal().contains(line("cancel", dongleA)));
    EXPECT_EQ(rowState(dongleA), State::disconnecting);

    // Meanwhile the row is still disconnecting: choosing it does nothing.
    controller->connectTo(dongleA);
    settle();
    EXPECT_FALSE(controller->isActive());

    run(tick, tick);
    EXPECT_TRUE(central->journal().contains(line("cancel", dongleA)));
    EXPECT_EQ(rowState(dongleA), State::disconnected);
    controller->connectTo(dongleA);
    settle();
    EXPECT_TRUE(controller->isActive());
}

TEST_F(MirakeyConnectionTest, SwitchingFromAReadyDongleReleasesItFirst)
{
    addDongles();
    start();
    makeReady(dongleA);
    controller->sendKeyDown(key(30)); // A held on the first target
    settle();

    controller->connectTo(dongleB);
    EXPECT_FALSE(controller->isReady());
    settle();

    const QStringList journal = central->journal();
    const auto release = journal.indexOf(write(dongleA, consumerRelease, "with"));
    ASSERT_GE(release, 0) << journal.join(u'\n').toStdString();
    EXPECT_EQ(journal[release - 1], write(dongleA, mouseRelease, "without"));
    EXPECT_EQ(journal[release - 2], write(dongleA, keyboardRelease, "without"));
    EXPECT_GT(journal.indexOf(line("cancel", dongleA)), release);
    EXPECT_EQ(received(dongleA).last(), QStringLiteral("04 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));

    EXPECT_EQ(deactivations, 0);
    EXPECT_TRUE(controller->isReady());
    EXPECT_EQ(controller->selectedDongleID(), dongleB);
    EXPECT_EQ(rowState(dongleA), State::disconnected);
    EXPECT_EQ(rowState(dongleB), State::connected);
    run(2.0, 0.1);
    const QStringList log = takeLog();
    EXPECT_FALSE(log.contains(QStringLiteral("Mirakey BLE disconnected."))) << log.join(u'\n').toStdString();
    EXPECT_EQ(central->journal().count(line("connect", dongleA)), 0);
}

// A link takes a while to close, as on a real stack. Choosing its dongle again meanwhile
// makes one new attempt, once the old link is gone, and its closing is no lost link.
TEST_F(MirakeyConnectionTest, ChoosingADongleAgainWhileItsLinkClosesWaitsForTheClose)
{
    addDongles();
    start();
    makeReady(dongleA);
    central->setCloseDelay(0.1);

    // A, B and A again within the quarter second the release may wait.
    controller->connectTo(dongleB);
    controller->connectTo(dongleA);
    settle();
    run(0.5);
    EXPECT_TRUE(controller->isReady());
    EXPECT_EQ(controller->selectedDongleID(), dongleA);
    EXPECT_EQ(rowState(dongleA), State::connected);
    EXPECT_EQ(rowState(dongleB), State::disconnected);
    const QStringList journal = central->journal();
    EXPECT_EQ(journal.count(line("connect", dongleA)), 1) << journal.join(u'\n').toStdString();
    EXPECT_GT(journal.indexOf(line("connect", dongleA)), journal.indexOf(line("cancel", dongleA)))
        << "the new attempt comes after the old link's cancel";
    EXPECT_EQ(readyTurnedOn, 2);
    EXPECT_EQ(deactivations, 0);

    run(2.0, 0.1);
    const QStringList log = takeLog();
    EXPECT_FALSE(log.contains(QStringLiteral("Mirakey BLE disconnected."))) << log.join(u'\n').toStdString();
    EXPECT_EQ(log.count(QStringLiteral("Mirakey BLE secure input ready: Mirakey 1A2B.")), 1);
    EXPECT_EQ(central->journal().count(line("connect", dongleA)), 1) << "no reconnection follows";
    EXPECT_TRUE(controller->isReady());
}

// B pairs on the send queue before the main thread has seen A chosen instead: B's readiness
// arrives for a dongle that is no longer chosen and must not make A look ready.
TEST_F(MirakeyConnectionTest, TheReadinessOfADongleNoLongerChosenIsNotTaken)
{
    addDongles();
    start();
    makeReady(dongleA);
    const int readyBefore = readyTurnedOn;

    controller->connectTo(dongleB);
    for (int hop = 0; hop < 12; ++hop)
        controller->sendQueue().sync([] {}); // B connects and pairs; the main thread hears nothing yet
    // The send queue is held until B's news has been read, so that A's own new pairing cannot
    // run on it in the meantime and make A ready for a reason of its own.
    std::promise<void> release;
    controller->sendQueue().async([held = release.get_future().share()] { held.wait_for(std::chrono::seconds(30)); });
    controller->connectTo(dongleA);
    EXPECT_FALSE(controller->isReady());
    QCoreApplication::sendPostedEvents(); // B's news reaches the main thread now
    EXPECT_FALSE(controller->isReady()) << "A has not paired again";
    EXPECT_NE(rowState(dongleA), State::connected);
    release.set_value();
    settle();
    run(0.5);
    EXPECT_TRUE(controller->isReady());
    EXPECT_EQ(readyTurnedOn - readyBefore, 1) << "only A's own pairing made it ready";
    EXPECT_EQ(rowState(dongleA), State::connected);
    EXPECT_EQ(rowState(dongleB), State::disconnected);
}

TEST_F(MirakeyConnectionTest, ARetryRightAfterARefusedPairingIsOneMoreAttempt)
{
    auto refusing = spec(dongleA, QStringLiteral("Mirakey 1A2B"));
    refusing.pairing = SimulatedPairing::refuse;
    central->addDongle(refusing);
    start();
    central->setCloseDelay(0.1);
    const QString refused = QStringLiteral("Mirakey BLE secure pairing failed: Authentication failed.");

    controller->connectTo(dongleA);
    settle();
    ASSERT_TRUE(takeLog().contains(refused));
    EXPECT_FALSE(controller->isActive());
    controller->connectTo(dongleA); // the failed link is still closing
    settle();
    run(3.0, 0.05);

    const QStringList log = takeLog();
    EXPECT_EQ(log.count(refused), 1) << log.join(u'\n').toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Mirakey BLE disconnected."))) << log.join(u'\n').toStdString();
    EXPECT_EQ(central->journal().count(line("connect", dongleA)), 2) << "each choice one attempt, no reconnection";
    EXPECT_FALSE(controller->isActive());
    EXPECT_EQ(rowState(dongleA), State::disconnected);
    EXPECT_EQ(deactivations, 2);
}

TEST_F(MirakeyConnectionTest, NothingButReleasesReachALinkBeforeItsPairingWriteSucceeded)
{
    auto dongle = spec(dongleA, QStringLiteral("Mirakey 1A2B"));
    dongle.holdPairingResponse = true;
    central->addDongle(dongle);
    start();
    controller->connectTo(dongleA);
    settle();
    ASSERT_TRUE(controller->isActive());
    ASSERT_TRUE(controller->forwardingActive());

    controller->sendKeyDown(key(30));
    controller->sendMouse(1, 5, 5, 0);
    controller->sendMouseMovement(3, 3);
    settle();
    EXPECT_TRUE(received(dongleA).isEmpty());

    central->answerPairing(dongleA);
    settle();
    EXPECT_TRUE(controller->isReady());
    EXPECT_TRUE(received(dongleA).isEmpty()) << "nothing queued earlier is written late";

    controller->sendKeyUp(key(30));
    settle();
    EXPECT_EQ(received(dongleA).size(), 1);
}

TEST_F(MirakeyConnectionTest, ConnectingWithoutThePeripheralEndsAtOnce)
{
    addDongles();
    start();
    takeLog();
    const QUuid never = platform::peripheralIdForAddress(0x112233445566);
    for (const QUuid& id : {never, dongleA}) {
        if (id == dongleA) {
            central->setAdapterState(BluetoothState::poweredOff);
            settle();
            takeLog();
        }
        deactivations = 0;
        controller->connectTo(id);
        settle();
        EXPECT_EQ(takeLog(), (QStringList{"Mirakey BLE connecting to " + controller->displayName(id) + ".",
                                          "Mirakey BLE device is no longer available."}));
        EXPECT_FALSE(controller->selectedDongleID());
        EXPECT_EQ(deactivations, 1);
    }
    EXPECT_EQ(rowState(dongleA), State::disconnected);
}

TEST_F(MirakeyConnectionTest, PowerOffEndsTheConnectionAndPowerOnOnlyScans)
{
    addDongles();
    start();
    makeReady(dongleA);

    central->setAdapterState(BluetoothState::poweredOff);
    settle();
    EXPECT_EQ(takeLog(), (QStringList{"Mirakey BLE unavailable: Bluetooth is powered off."}));
    EXPECT_FALSE(controller->isActive());
    EXPECT_EQ(deactivations, 1);
    EXPECT_EQ(rowState(dongleA), State::disconnected);
    EXPECT_EQ(controller->dongles().size(), 2) << "the list survives";

    central->setAdapterState(BluetoothState::poweredOn);
    settle();
    run(2.0, 0.1);
    EXPECT_EQ(takeLog(), (QStringList{"Mirakey BLE scanning for available dongles."}));
    EXPECT_EQ(central->journal().count(line("connect", dongleA)), 0);
}

TEST_F(MirakeyConnectionTest, UnsupportedAndUnauthorisedAreStatesWithTheirLines)
{
    const std::pair<BluetoothState, QString> cases[] = {
        {BluetoothState::unsupported, "Mirakey BLE unavailable: this computer does not support Bluetooth LE."},
        {BluetoothState::unauthorized, "Mirakey BLE unavailable: Bluetooth permission denied."},
    };
    for (const auto& [state, message] : cases) {
        central = std::make_shared<platform::simulated::SimulatedBluetoothCentral>(state);
        start();
        EXPECT_EQ(takeLog(), QStringList{message});
        EXPECT_TRUE(controller->dongles().isEmpty());
        EXPECT_EQ(deactivations, 0) << "nothing was active";
        controller.reset();
    }
}

TEST_F(MirakeyConnectionTest, ResettingKeepsTheChoiceButNotReadiness)
{
    addDongles();
    start();
    makeReady(dongleA);
    central->setAdapterState(BluetoothState::resetting);
    settle();
    EXPECT_FALSE(controller->isReady());
    EXPECT_TRUE(controller->isActive());
    EXPECT_EQ(controller->selectedDongleID(), dongleA);
    EXPECT_EQ(rowState(dongleA), State::connecting);
    EXPECT_EQ(deactivations, 0);
    EXPECT_TRUE(takeLog().isEmpty());
}

TEST_F(MirakeyConnectionTest, WakingRebuildsTheLinkThroughTheLostLinkPath)
{
    addDongles();
    start();
    wake->wake(); // nothing chosen: nothing happens
    settle();
    EXPECT_TRUE(central->journal().filter(QStringLiteral("cancel")).isEmpty());

    makeReady(dongleA);
    wake->wake();
    settle();
    EXPECT_EQ(takeLog(), (QStringList{"Mirakey BLE disconnected."}));
    EXPECT_EQ(deactivations, 1);
    run(1.0, 1.0 / 128);
    EXPECT_TRUE(controller->isReady());
    EXPECT_EQ(central->journal().count(line("connect", dongleA)), 1);
}

TEST_F(MirakeyConnectionTest, DisconnectDuringAPendingAttemptLeavesNoRowDisconnecting)
{
    auto dongle = spec(dongleA, QStringLiteral("Mirakey 1A2B"));
    dongle.connectHangs = true;
    central->addDongle(dongle);
    start();
    controller->connectTo(dongleA);
    settle();
    controller->disconnect();
    settle();
    EXPECT_EQ(rowState(dongleA), State::disconnected);
    EXPECT_TRUE(received(dongleA).isEmpty());
    EXPECT_EQ(central->peripheralState(dongleA), platform::PeripheralState::disconnected);
}

TEST_F(MirakeyConnectionTest, RediscoveryRenamesAndTheNameFallsBackToTheAddress)
{
    auto unnamed = spec(dongleB, {});
    unnamed.localName.reset();
    central->addDongle(unnamed);
    start();
    ASSERT_EQ(controller->dongles().size(), 1);
    EXPECT_EQ(controller->dongles()[0].name, QStringLiteral("Mirakey 2C3D"));
    EXPECT_EQ(controller->displayName(dongleB), QStringLiteral("Mirakey 2C3D"));
    EXPECT_EQ(platform::peripheralIdText(dongleB), QStringLiteral("00000000-0000-0000-0000-A1B2C3D42C3D"));
}

} // namespace
} // namespace vidmira::testing
