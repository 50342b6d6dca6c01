#include "platform/bluetooth/BluetoothCentral.h"
#include "platform/bluetooth/SystemWakeSource.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vidmira::platform {
namespace {

// Only the adapter state is of interest here.
class StateRecorder final : public BluetoothCentralDelegate {
public:
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<BluetoothState> state;

    void centralDidUpdateState(BluetoothState value) override
    {
        std::lock_guard lock(mutex);
        state = value;
        changed.notify_all();
    }
    void centralDidDiscover(const PeripheralId&, const std::optional<QString>&, const std::optional<QString>&) override {}
    void centralDidConnect(const PeripheralId&) override {}
    void centralDidFailToConnect(const PeripheralId&, const BluetoothError&) override {}
    void centralDidDisconnect(const PeripheralId&, const BluetoothError&) override {}
    void peripheralDidDiscoverServices(const PeripheralId&, const std::vector<QUuid>&, const BluetoothError&) override {}
    void peripheralDidDiscoverCharacteristics(const PeripheralId&, const QUuid&, const std::vector<QUuid>&,
                                              const BluetoothError&) override
    {
    }
    void peripheralDidWriteValue(const PeripheralId&, const QUuid&, const BluetoothError&) override {}
    void peripheralIsReadyToSendWriteWithoutResponse(const PeripheralId&) override {}
};

// The real layer on whatever this machine has. Without an adapter it reports a state, it
// does not fail; with one, it reports powered on or off.
TEST(SystemCentralTest, StartsAndReportsTheAdapterState)
{
    StateRecorder recorder;
    auto central = makeSystemBluetoothCentral();
    central->attach(&recorder, [](std::function<void()> callback) { callback(); });
    {
        // The answer comes from the Bluetooth thread; this waits for it, it does not pace.
        std::unique_lock lock(recorder.mutex);
        ASSERT_TRUE(recorder.changed.wait_for(lock, std::chrono::seconds(30), [&] { return recorder.state.has_value(); }));
    }
    const BluetoothState state = *recorder.state;
    EXPECT_TRUE(state == BluetoothState::unsupported || state == BluetoothState::poweredOff
                || state == BluetoothState::poweredOn || state == BluetoothState::unauthorized)
        << static_cast<int>(state);
    EXPECT_EQ(central->state(), state);
    // Calls on a central without an adapter are answered, not crashed on.
    central->scanForPeripherals(QUuid(QStringLiteral("F1E00000-64F2-4B5D-9C51-3E2A5D0D8B10")));
    central->connect(QUuid(QStringLiteral("00000000-0000-0000-0000-A1B2C3D41A2B")));
    EXPECT_TRUE(central->canSendWriteWithoutResponse(QUuid()));
    central->detach();
}

TEST(SystemCentralTest, TheWakeSourceStartsWithOrWithoutASystemBus)
{
    auto wake = makeSystemWakeSource();
    ASSERT_TRUE(wake);
    wake->setWakeHandler([] {});
}

} // namespace
} // namespace vidmira::platform
