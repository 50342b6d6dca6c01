#include "platform/bluetooth/PeripheralIdentity.h"
#include "platform/bluetooth/simulated/SimulatedBluetoothCentral.h"
#include "platform/time/VirtualClock.h"

#include <QFile>
#include <QTemporaryDir>

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <deque>

namespace vidmira::platform::simulated {
namespace {

const QUuid service(QStringLiteral("F1E00000-64F2-4B5D-9C51-3E2A5D0D8B10"));
const QUuid characteristic(QStringLiteral("F1E00001-64F2-4B5D-9C51-3E2A5D0D8B10"));

// Records every callback as a line; deliveries wait in a list until the test runs them.
class Recorder final : public BluetoothCentralDelegate {
public:
    std::deque<std::function<void()>> pending;
    QStringList lines;

    BluetoothCentral::Delivery delivery()
    {
        return [this](std::function<void()> callback) { pending.push_back(std::move(callback)); };
    }
    QStringList drain()
    {
        while (!pending.empty()) {
            auto next = std::move(pending.front());
            pending.pop_front();
            next();
        }
        return std::exchange(lines, {});
    }

    void centralDidUpdateState(BluetoothState state) override
    {
        lines.append(QStringLiteral("state %1").arg(static_cast<int>(state)));
    }
    void centralDidDiscover(const PeripheralId&, const std::optional<QString>& localName,
                            const std::optional<QString>&) override
    {
        lines.append(QStringLiteral("discover ") + localName.value_or(QStringLiteral("-")));
    }
    void centralDidConnect(const PeripheralId&) override { lines.append(QStringLiteral("connect")); }
    void centralDidFailToConnect(const PeripheralId&, const BluetoothError& error) override
    {
        lines.append(QStringLiteral("fail ") + error.value_or(QStringLiteral("-")));
    }
    void centralDidDisconnect(const PeripheralId&, const BluetoothError& error) override
    {
        lines.append(QStringLiteral("disconnect ") + error.value_or(QStringLiteral("-")));
    }
    void peripheralDidDiscoverServices(const PeripheralId&, const std::vector<QUuid>& services,
                                       const BluetoothError&) override
    {
        lines.append(QStringLiteral("services %1").arg(services.size()));
    }
    void peripheralDidDiscoverCharacteristics(const PeripheralId&, const QUuid&, const std::vector<QUuid>& found,
                                              const BluetoothError&) override
    {
        lines.append(QStringLiteral("characteristics %1").arg(found.size()));
    }
    void peripheralDidWriteValue(const PeripheralId&, const QUuid&, const BluetoothError& error) override
    {
        lines.append(QStringLiteral("written ") + error.value_or(QStringLiteral("-")));
    }
    void peripheralIsReadyToSendWriteWithoutResponse(const PeripheralId&) override
    {
        lines.append(QStringLiteral("ready"));
    }
};

class SimulatedCentralTest : public ::testing::Test {
protected:
    VirtualClock clock;
    ScopedClock scoped{clock};
    std::shared_ptr<SimulatedBluetoothCentral> central = std::make_shared<SimulatedBluetoothCentral>();
    Recorder recorder;
    const PeripheralId id = peripheralIdForAddress(0xA1B2C3D41A2B);

    void SetUp() override
    {
        SimulatedDongleSpec spec;
        spec.identifier = id;
        spec.localName = QStringLiteral("Mirakey 1A2B");
        spec.service = service;
        spec.characteristic = characteristic;
        central->addDongle(spec);
        central->attach(&recorder, recorder.delivery());
        central->scanForPeripherals(service);
        EXPECT_EQ(recorder.drain(), (QStringList{"state 5", "discover Mirakey 1A2B"}));
    }

    void pair()
    {
        central->connect(id);
        central->writeValue(id, characteristic, QByteArray(15, '\0'), WriteType::withResponse);
        EXPECT_EQ(recorder.drain(), (QStringList{"connect", "written -"}));
        EXPECT_EQ(central->linkSecurity(id), (LinkSecurity{true, true}));
    }
};

TEST_F(SimulatedCentralTest, EveryLinkEndsInExactlyOneCallback)
{
    struct Case {
        const char* what;
        bool comesUp;
        std::function<void()> end;
        QString expected;
    };
    const Case cases[] = {
        {"cancel a link", true, [&] { central->cancelConnection(id); }, "disconnect -"},
        {"drop a link", true, [&] { central->dropLink(id, QStringLiteral("Timed out.")); }, "disconnect Timed out."},
        {"adapter off", true, [&] { central->setAdapterState(BluetoothState::poweredOff); }, "disconnect Bluetooth is off."},
        {"cancel an attempt", false, [&] { central->cancelConnection(id); }, "fail Connection cancelled."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        central->setAdapterState(BluetoothState::poweredOn);
        SimulatedDongleSpec spec;
        spec.identifier = id;
        spec.service = service;
        spec.characteristic = characteristic;
        spec.connectHangs = !c.comesUp;
        central->addDongle(spec);
        recorder.drain();
        central->connect(id);
        recorder.drain();
        c.end();
        c.end(); // a second end of the same link reports nothing more
        QStringList lines = recorder.drain();
        lines.removeAll(QStringLiteral("state 4"));
        EXPECT_EQ(lines, QStringList{c.expected});
        EXPECT_EQ(central->peripheralState(id), PeripheralState::disconnected);
    }
}

TEST_F(SimulatedCentralTest, ReportsReachTheLogInTheTestBedFormat)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("reports.log"));
    auto log = std::make_shared<ReportLog>(path);
    ASSERT_TRUE(log->isOpen());
    central->setReportLog(log);
    pair();

    clock.advance(1.25);
    central->writeValue(id, characteristic, QByteArray::fromHex("010200000000000000040000000000"),
                        WriteType::withoutResponse);
    central->writeValue(id, characteristic, QByteArray::fromHex("04000000CD00000000000000000000"),
                        WriteType::withResponse);
    EXPECT_EQ(recorder.drain(), QStringList{"written -"});

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("1.250 010200000000000000040000000000\n"
                                         "1.250 04000000cd00000000000000000000\n"))
        << "the pairing trigger is no input report";
    EXPECT_EQ(ReportLog::formatLine(12.3456, QByteArray(15, '\x01')),
              QByteArray("12.346 010101010101010101010101010101\n"));
}

TEST_F(SimulatedCentralTest, ASlowLinkAsksTheWriterToWaitAndSaysWhenItHasRoom)
{
    pair();
    central->setLinkPace(10.0, 2);
    const QByteArray report = QByteArray::fromHex("020000000100000000000000000000");
    EXPECT_TRUE(central->canSendWriteWithoutResponse(id));
    central->writeValue(id, characteristic, report, WriteType::withoutResponse);
    central->writeValue(id, characteristic, report, WriteType::withoutResponse);
    EXPECT_FALSE(central->canSendWriteWithoutResponse(id));
    EXPECT_EQ(central->linkBacklog(id), 2u);

    clock.advance(0.1);
    EXPECT_EQ(recorder.drain(), QStringList{"ready"});
    EXPECT_EQ(central->receivedReports(id).size(), 1u);
    clock.advance(0.1);
    EXPECT_EQ(central->receivedReports(id).size(), 2u);
    EXPECT_TRUE(recorder.drain().isEmpty()) << "room was not asked for again";
}

TEST_F(SimulatedCentralTest, PairingCanBeRefusedOrHeldForTheUser)
{
    SimulatedDongleSpec refusing;
    refusing.identifier = id;
    refusing.service = service;
    refusing.characteristic = characteristic;
    refusing.pairing = SimulatedPairing::refuse;
    refusing.pairingError = QStringLiteral("Pairing rejected.");
    central->addDongle(refusing);
    recorder.drain();
    central->connect(id);
    central->writeValue(id, characteristic, QByteArray(15, '\0'), WriteType::withResponse);
    EXPECT_EQ(recorder.drain(), (QStringList{"connect", "written Pairing rejected."}));
    EXPECT_EQ(central->linkSecurity(id), LinkSecurity{});
    central->cancelConnection(id);
    recorder.drain();

    refusing.pairing = SimulatedPairing::accept;
    refusing.holdPairingResponse = true;
    central->addDongle(refusing);
    recorder.drain();
    central->connect(id);
    central->writeValue(id, characteristic, QByteArray(15, '\0'), WriteType::withResponse);
    EXPECT_EQ(recorder.drain(), QStringList{"connect"});
    central->answerPairing(id);
    EXPECT_EQ(recorder.drain(), QStringList{"written -"});
}

} // namespace
} // namespace vidmira::platform::simulated
