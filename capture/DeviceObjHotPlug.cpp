// Devices coming and going, and devices whose formats arrive late.
#include "capture/DeviceObj.h"

#include "app/Console.h"
#include "capture/CaptureModeOrder.h"
#include "platform/dispatch/MainThread.h"

#include <QPointer>

#include <algorithm>

namespace vidmira {

namespace {

QString nameOf(const platform::CaptureDevicePtr& device)
{
    return QString::fromStdString(device->localizedName());
}

void cancelAndErase(std::map<QString, std::shared_ptr<MainWorkItem>>& items, const QString& id)
{
    const auto found = items.find(id);
    if (found == items.end())
        return;
    found->second->cancel();
    items.erase(found);
}

} // namespace

void DeviceObj::retryFormats(const platform::CaptureDevicePtr& device, int maxRetries, std::int64_t generation,
                             bool autoSelect)
{
    pollFormats(device, maxRetries, generation, autoSelect, 0);
}

void DeviceObj::pollFormats(const platform::CaptureDevicePtr& device, int maxRetries, std::int64_t generation,
                            bool autoSelect, std::int64_t attempts)
{
    threading::expectMainThread("format poll");
    if (generation != videoDiscoveryGeneration_) {
        Console::log(QStringLiteral("Ignoring stale format retry for ") + nameOf(device) + u'.');
        return;
    }
    std::vector<platform::CaptureFormatPtr> usable;
    for (const auto& format : device->formats()) {
        if (!format->hasDescription()) {
            Console::log("⚠️ Skipped invalid format description during retryFormats.");
            continue;
        }
        if (format->width() >= 1 && format->height() >= 1)
            usable.push_back(format);
    }

    if (!usable.empty()) {
        const QString id = QString::fromStdString(device->uniqueID());
        if (!isVideoDeviceCurrentlyDiscovered(id)) {
            Console::log(QStringLiteral("Ignoring format retry for disconnected device ") + nameOf(device) + u'.');
            return;
        }
        Console::log(QStringLiteral("Formats found for device ") + nameOf(device) + QStringLiteral(" after ")
                     + QString::number(attempts) + QStringLiteral(" attempts."));
        if (std::none_of(devices_.begin(), devices_.end(),
                         [&](const auto& listed) { return listed->uniqueID() == device->uniqueID(); })) {
            auto devices = devices_;
            devices.push_back(device);
            publishDevices(std::move(devices));
        }
        std::stable_sort(usable.begin(), usable.end(), [](const auto& a, const auto& b) {
            return std::int64_t(a->width()) * a->height() > std::int64_t(b->width()) * b->height();
        });
        auto map = devicesDictionary_;
        map[device] = CaptureModeList{CaptureDeviceFormat(usable.front())};
        publishDevicesDictionary(std::move(map));
        rebuildDevicesDictionary(std::nullopt, nullptr, std::nullopt, autoSelect);
        return;
    }

    ++attempts;
    if (attempts > 14) {
        Console::log(QStringLiteral("Still no valid formats for device ") + nameOf(device)
                     + QStringLiteral(" after extended polling. Triggering full device refresh."));
        refreshVideoCaptureDevices(true, autoSelect);
        return;
    }
    const double delay = attempts < maxRetries ? 1.0 : 5.0;
    QPointer<DeviceObj> self(this);
    MainWorkItem::schedule(delay, [self, device, maxRetries, generation, autoSelect, attempts] {
        if (self)
            self->pollFormats(device, maxRetries, generation, autoSelect, attempts);
    });
}

bool DeviceObj::isVideoDeviceCurrentlyDiscovered(const QString& uniqueID) const
{
    const auto discovered = captureSystem_->videoDevices();
    return std::any_of(discovered.begin(), discovered.end(), [&](const auto& device) {
        return QString::fromStdString(device->uniqueID()) == uniqueID;
    });
}

bool DeviceObj::isHotPlugCandidate(const platform::CaptureDevicePtr& device)
{
    return device && device->hasMediaType(platform::MediaType::video)
        && device->uniqueID().find("CADefaultDeviceAggregate") == std::string::npos;
}

void DeviceObj::handleDeviceAdded(const platform::CaptureDevicePtr& device)
{
    handleDeviceEvent(device, true);
}

void DeviceObj::handleDeviceRemoved(const platform::CaptureDevicePtr& device)
{
    handleDeviceEvent(device, false);
}

// Repeated events for one device collapse into one refresh: each cancels what the
// previous one scheduled, a connect refreshes after 0.5 s, a disconnect waits 3 s for
// the device to come back.
void DeviceObj::handleDeviceEvent(const platform::CaptureDevicePtr& device, bool connected)
{
    if (!isHotPlugCandidate(device))
        return;
    QPointer<DeviceObj> self(this);
    platform::postToMain([self, device, connected] {
        if (!self)
            return;
        const QString id = QString::fromStdString(device->uniqueID());
        Console::log((connected ? QStringLiteral("🔌 Video device connected: ")
                                : QStringLiteral("🔌 Video device disconnected: "))
                     + nameOf(device));
        cancelAndErase(self->pendingReconnectWorkItems_, id);
        cancelAndErase(self->deviceRefreshWorkItems_, id);
        if (connected) {
            self->deviceRefreshWorkItems_[id] = MainWorkItem::schedule(deviceAddedRefreshDelay, [self, id] {
                if (!self)
                    return;
                self->deviceRefreshWorkItems_.erase(id);
                self->refreshVideoCaptureDevices(true, true);
            });
        } else {
            self->pendingReconnectWorkItems_[id] = MainWorkItem::schedule(deviceReconnectTimeout, [self, id] {
                if (self)
                    self->finalizeDeviceRemoval(id);
            });
        }
    });
}

void DeviceObj::finalizeDeviceRemoval(const QString& deviceID)
{
    pendingReconnectWorkItems_.erase(deviceID);
    Console::log(QStringLiteral("Video device ") + deviceID + QStringLiteral(" did not reconnect; refreshing capture devices."));
    refreshVideoCaptureDevices(true, true);
}

} // namespace vidmira
