// The send path from a call on the main thread to the transport's write: how many reports a
// second it carries, and how long a key report waits before it is written.
#include "foundation/AppPreferences.h"
#include "dongle/MirakeyController.h"
#include "platform/bluetooth/PeripheralIdentity.h"
#include "platform/bluetooth/simulated/SimulatedBluetoothCentral.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

namespace {

using namespace vidmira;
using Clock = std::chrono::steady_clock;

// Forwards to a simulated dongle and notes when each write reached the transport.
class TimedCentral final : public platform::BluetoothCentral {
public:
    explicit TimedCentral(std::shared_ptr<platform::simulated::SimulatedBluetoothCentral> inner)
        : inner_(std::move(inner))
    {
    }
    // Written on whichever thread performs the write and read by the benchmark thread, hence
    // atomic. It holds the raw steady_clock tick count, so it can be compared only with another
    // reading of the same clock.
    std::atomic<std::int64_t> lastWriteNanos{0};
    std::atomic<std::uint64_t> writes{0};

    // The delegate is attached to the inner central directly, so its callbacks bypass this
    // wrapper; only outgoing writes are observed.
    void attach(platform::BluetoothCentralDelegate* d, Delivery deliver) override { inner_->attach(d, std::move(deliver)); }
    void detach() override { inner_->detach(); }
    platform::BluetoothState state() const override { return inner_->state(); }
    void scanForPeripherals(const QUuid& s) override { inner_->scanForPeripherals(s); }
    void stopScan() override { inner_->stopScan(); }
    void connect(const platform::PeripheralId& p) override { inner_->connect(p); }
    void cancelConnection(const platform::PeripheralId& p) override { inner_->cancelConnection(p); }
    platform::PeripheralState peripheralState(const platform::PeripheralId& p) const override
    {
        return inner_->peripheralState(p);
    }
    void discoverServices(const platform::PeripheralId& p, const QUuid& s) override { inner_->discoverServices(p, s); }
    void discoverCharacteristics(const platform::PeripheralId& p, const QUuid& s, const QUuid& c) override
    {
        inner_->discoverCharacteristics(p, s, c);
    }
    void writeValue(const platform::PeripheralId& p, const QUuid& c, const QByteArray& v,
                    platform::WriteType t) override
    {
        // The time is stored before the count goes up, so a thread that sees the new count also
        // finds a time at least that recent. Both come before the forwarded call, which keeps the
        // simulated dongle's own work out of the measured wait.
        lastWriteNanos = Clock::now().time_since_epoch().count();
        ++writes;
        inner_->writeValue(p, c, v, t);
    }
    bool canSendWriteWithoutResponse(const platform::PeripheralId& p) const override
    {
        return inner_->canSendWriteWithoutResponse(p);
    }
    platform::LinkSecurity linkSecurity(const platform::PeripheralId& p) const override
    {
        return inner_->linkSecurity(p);
    }

private:
    std::shared_ptr<platform::simulated::SimulatedBluetoothCentral> inner_;
};

struct ReadyDongle {
    std::shared_ptr<TimedCentral> central;
    std::unique_ptr<MirakeyController> controller;

    ReadyDongle()
    {
        // Must precede the AppPreferences::shared() call below, so that the controller works on
        // the in-memory store.
        AppPreferences::installSharedForTesting(makeMemoryPreferencesStore());
        auto simulated = std::make_shared<platform::simulated::SimulatedBluetoothCentral>();
        const QUuid id = platform::peripheralIdForAddress(0xA1B2C3D41A2B);
        platform::simulated::SimulatedDongleSpec spec;
        spec.identifier = id;
        spec.localName = QStringLiteral("Mirakey 1A2B");
        spec.service = MirakeyController::serviceUUID;
        spec.characteristic = MirakeyController::reportCharacteristicUUID;
        simulated->addDongle(spec);
        central = std::make_shared<TimedCentral>(simulated);
        controller = std::make_unique<MirakeyController>(central, nullptr, AppPreferences::shared());
        settle();
        controller->connectTo(id);
        settle();
    }

    // Posted events and send queue work can each give rise to the other, so the two are drained in
    // turn. The empty sync returns once the queue has reached it. Twelve rounds is a fixed bound
    // with no check that things are quiet, which is why the benchmarks test isReady() afterwards.
    void settle()
    {
        for (int round = 0; round < 12; ++round) {
            QCoreApplication::sendPostedEvents();
            controller->sendQueue().sync([] {});
        }
    }
};

void BM_ReportsPerSecond(benchmark::State& state)
{
    ReadyDongle dongle;
    if (!dongle.controller->isReady()) {
        state.SkipWithError("the dongle did not become ready");
        return;
    }
    // Leaves out any writes made while connecting.
    const auto before = dongle.central->writes.load();
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            dongle.controller->sendUSBKeyPress(0x04, 0);
        // Waits for the queue inside the timed loop, so an iteration covers the queued sending and
        // not just the 1000 calls.
        dongle.controller->sendQueue().sync([] {});
    }
    // Counts writes at the transport, not calls: if 1000 calls cause 2000 writes, 2000 items are
    // reported.
    state.SetItemsProcessed(static_cast<std::int64_t>(dongle.central->writes.load() - before));
    state.counters["reports/s"] =
        benchmark::Counter(static_cast<double>(dongle.central->writes.load() - before), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReportsPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KeyReportLatency(benchmark::State& state)
{
    ReadyDongle dongle;
    if (!dongle.controller->isReady()) {
        state.SkipWithError("the dongle did not become ready");
        return;
    }
    std::vector<double> micros;
    // Keeps the first 65536 samples from reallocating inside the timed loop.
    micros.reserve(1 << 16);
    for (auto _ : state) {
        // Read before the key press; read afterwards, it could already include the write that the
        // loop below waits for.
        const auto writesBefore = dongle.central->writes.load();
        const auto start = Clock::now().time_since_epoch().count();
        dongle.controller->sendUSBKeyPress(0x04, 0);
        // Spins to avoid the wake-up delay of a blocking wait. Only a write ends it, so the dongle
        // must be ready.
        while (dongle.central->writes.load() == writesBefore) {
        }
        // The press is the batch's first write; the release follows it at once.
        const auto firstWrite = dongle.central->lastWriteNanos.load();
        // With nanosecond ticks, a difference of 25000 becomes 25 microseconds.
        micros.push_back(static_cast<double>(firstWrite - start) / 1000.0);
        // Drains the rest of the batch, so a late release is not taken for the next iteration's
        // first write.
        dongle.controller->sendQueue().sync([] {});
    }
    std::sort(micros.begin(), micros.end());
    // With 200 sorted samples the median is index 100 and p95 is index 190. With none, size() - 1
    // would wrap around.
    if (!micros.empty()) {
        state.counters["median_us"] = micros[micros.size() / 2];
        state.counters["p95_us"] = micros[std::min(micros.size() - 1, micros.size() * 95 / 100)];
    }
}
// The time per iteration also includes the drain; the latency itself is in the two counters.
BENCHMARK(BM_KeyReportLatency)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Has to exist before the benchmarks run, because settle() delivers posted events through it.
    // No event loop is started.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
