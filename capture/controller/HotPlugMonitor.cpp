// Devices coming and going, and devices whose formats arrive late.
#include "capture/controller/HotPlugMonitor.h"

#include "capture/DeviceText.h"
#include "capture/UsableFormats.h"

#include "foundation/Console.h"
#include "capture/CaptureModeOrder.h"
#include "platform/dispatch/MainThread.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace vidmira::controller {

namespace {

// Cancels before erasing, because erasing drops only the handle: pollFormats lets go of its own
// handle and still expects its work to run. An id with no entry is left alone, so callers need not
// check first.
void cancelAndErase(std::map<QString, std::shared_ptr<platform::MainWorkItem>>& items, const QString& id)
{
    const auto found = items.find(id);
    if (found == items.end())
        return;
    found->second->cancel();
    items.erase(found);
}

} // namespace

HotPlugMonitor::HotPlugMonitor(DeviceCatalogue& catalogue, platform::CaptureSystemPtr captureSystem)
    : catalogue_(catalogue), captureSystem_(std::move(captureSystem))
{
}

// Ends the event source first, so that no further device event is asked for while the scheduled
// refreshes are being cancelled. Work already posted to the main thread is stopped by its QPointer
// to lifetime_, which turns null once that member is gone.
HotPlugMonitor::~HotPlugMonitor()
{
    stopObserving();
    cancelPendingRefreshes();
}

void HotPlugMonitor::startObserving()
{
    QPointer<QObject> self(&lifetime_);
    deviceObserver_ = captureSystem_->addDeviceObserver(
        [self, this](platform::CaptureDeviceEvent event, const platform::CaptureDevicePtr& device) {
            // Any thread: the handlers only read the device and hop to the main thread.
            if (!self)
                return;
            if (event == platform::CaptureDeviceEvent::connected)
                handleDeviceAdded(device);
            else
                handleDeviceRemoved(device);
        });
}

void HotPlugMonitor::stopObserving()
{
    // Zero means that no observer is registered. The exchange resets the id as it is handed over,
    // so a second call, such as the destructor's after an explicit stop, does nothing.
    if (deviceObserver_ != 0)
        captureSystem_->removeDeviceObserver(std::exchange(deviceObserver_, 0));
}

void HotPlugMonitor::cancelPendingRefreshes()
{
    // The entries stay in the maps after being cancelled; the next event for the same id cancels
    // its entry again and replaces it.
    for (auto& [id, item] : deviceRefreshWorkItems_)
        item->cancel();
    for (auto& [id, item] : pendingReconnectWorkItems_)
        item->cancel();
}

void HotPlugMonitor::retryFormats(const platform::CaptureDevicePtr& device, int maxRetries, std::int64_t generation,
                                  bool autoSelect)
{
    pollFormats(device, maxRetries, generation, autoSelect, 0);
}

void HotPlugMonitor::pollFormats(const platform::CaptureDevicePtr& device, int maxRetries, std::int64_t generation,
                                 bool autoSelect, std::int64_t attempts)
{
    threading::expectMainThread("format poll");
    // The generation was taken when the retry was asked for. Once the catalogue has moved to
    // another one, this chain of polls ends here without rescheduling, so it cannot publish into a
    // newer discovery.
    if (generation != catalogue_.discoveryGeneration()) {
        Console::log(QStringLiteral("Ignoring stale format retry for ") + deviceName(*device) + u'.');
        return;
    }
    auto usable = usableFormats(*device, "⚠️ Skipped invalid format description during retryFormats.",
                                UsableFormatSearch::all);

    if (!usable.empty()) {
        const QString id = deviceID(*device);
        // A device object can still report formats after it was unplugged, so the capture system
        // is asked again before the device is listed.
        if (!isVideoDeviceCurrentlyDiscovered(id)) {
            Console::log(QStringLiteral("Ignoring format retry for disconnected device ") + deviceName(*device) + u'.');
            return;
        }
        Console::log(QStringLiteral("Formats found for device ") + deviceName(*device) + QStringLiteral(" after ")
                     + QString::number(attempts) + QStringLiteral(" attempts."));
        auto& catalogue = catalogue_;
        // Compared by uniqueID and not by pointer, so a second object for a listed device does not
        // add a duplicate. The list is copied, extended and published as a whole.
        if (std::none_of(catalogue.devices().begin(), catalogue.devices().end(),
                         [&](const auto& listed) { return listed->uniqueID() == device->uniqueID(); })) {
            auto devices = catalogue.devices();
            devices.push_back(device);
            catalogue.publishDevices(std::move(devices));
        }
        // Largest picture first: 1920x1080 gives 2073600 and goes before 1280x720 with 921600. The
        // 64-bit product keeps large sizes from overflowing, and the stable sort keeps the
        // device's own order among formats of equal area.
        std::stable_sort(usable.begin(), usable.end(), [](const auto& a, const auto& b) {
            return std::int64_t(a->width()) * a->height() > std::int64_t(b->width()) * b->height();
        });
        // The device first gets a list holding only its largest format; the rebuild that follows
        // works on the published dictionary, so this entry has to be in place before it.
        auto map = catalogue.devicesDictionary();
        map[device] = CaptureModeList{CaptureDeviceFormat(usable.front())};
        catalogue.publishDevicesDictionary(std::move(map));
        catalogue.rebuildDevicesDictionary(std::nullopt, nullptr, std::nullopt, autoSelect);
        return;
    }

    ++attempts;
    // The first 14 empty polls each schedule another; the fifteenth gives up on this device and
    // hands over to a full refresh.
    if (attempts > 14) {
        Console::log(QStringLiteral("Still no valid formats for device ") + deviceName(*device)
                     + QStringLiteral(" after extended polling. Triggering full device refresh."));
        catalogue_.refreshVideoCaptureDevices(true, autoSelect);
        return;
    }
    // With maxRetries 5, the first four empty polls wait 1 s each and the next ten wait 5 s each,
    // so the full refresh comes after about 54 s. A maxRetries of 1 or less makes each wait 5 s.
    const double delay = attempts < maxRetries ? 1.0 : 5.0;
    QPointer<QObject> self(&lifetime_);
    platform::MainWorkItem::schedule(delay, [self, this, device, maxRetries, generation, autoSelect, attempts] {
        if (self)
            pollFormats(device, maxRetries, generation, autoSelect, attempts);
    });
}

bool HotPlugMonitor::isVideoDeviceCurrentlyDiscovered(const QString& uniqueID) const
{
    // Asks the capture system and not the catalogue, whose list may still hold a device that has
    // gone.
    const auto discovered = captureSystem_->videoDevices();
    return std::any_of(discovered.begin(), discovered.end(),
                       [&](const auto& device) { return deviceID(*device) == uniqueID; });
}

bool HotPlugMonitor::isHotPlugCandidate(const platform::CaptureDevicePtr& device)
{
    // The null test comes first because the other two read the device. An id that contains the
    // aggregate's name anywhere is turned away, not just an exact match.
    return device && device->hasMediaType(platform::MediaType::video)
        && device->uniqueID().find("CADefaultDeviceAggregate") == std::string::npos;
}

void HotPlugMonitor::handleDeviceAdded(const platform::CaptureDevicePtr& device)
{
    handleDeviceEvent(device, true);
}

void HotPlugMonitor::handleDeviceRemoved(const platform::CaptureDevicePtr& device)
{
    handleDeviceEvent(device, false);
}

// Repeated events for one device collapse into one refresh: each cancels what the
// previous one scheduled, a connect refreshes after 0.5 s, a disconnect waits 3 s for
// the device to come back.
void HotPlugMonitor::handleDeviceEvent(const platform::CaptureDevicePtr& device, bool connected)
{
    // Filtered on the calling thread, so events that don't matter never reach the main thread; the
    // maps are touched only after the hop.
    if (!isHotPlugCandidate(device))
        return;
    QPointer<QObject> self(&lifetime_);
    platform::postToMain([self, this, device, connected] {
        if (!self)
            return;
        auto& me = *this;
        const QString id = deviceID(*device);
        Console::log(
            (connected ? QStringLiteral("🔌 Video device connected: ") : QStringLiteral("🔌 Video device disconnected: "))
            + deviceName(*device));
        // Both maps are cleared whichever way the event went. A device unplugged at 0 s and back
        // at 2 s loses the removal due at 3 s and gets a single refresh at 2.5 s.
        cancelAndErase(me.pendingReconnectWorkItems_, id);
        cancelAndErase(me.deviceRefreshWorkItems_, id);
        if (connected) {
            me.deviceRefreshWorkItems_[id] =
                platform::MainWorkItem::schedule(deviceAddedRefreshDelay, [self, this, id] {
                    if (!self)
                        return;
                    // The entry stands for a refresh still to come, so it goes as soon as the
                    // refresh runs.
                    deviceRefreshWorkItems_.erase(id);
                    catalogue_.refreshVideoCaptureDevices(true, true);
                });
        } else {
            me.pendingReconnectWorkItems_[id] =
                platform::MainWorkItem::schedule(deviceReconnectTimeout, [self, this, id] {
                    if (self)
                        finalizeDeviceRemoval(id);
                });
        }
    });
}

// Reached only when the 3 s passed with no further event for this id, since either kind of event
// would have cancelled the item.
void HotPlugMonitor::finalizeDeviceRemoval(const QString& deviceID)
{
    pendingReconnectWorkItems_.erase(deviceID);
    Console::log(QStringLiteral("Video device ") + deviceID
                 + QStringLiteral(" did not reconnect; refreshing capture devices."));
    catalogue_.refreshVideoCaptureDevices(true, true);
}

} // namespace vidmira::controller
