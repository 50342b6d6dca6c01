#include "platform/video/v4l2/UdevVideoNodeDirectory.h"

#include "platform/log/PlatformLog.h"
#include "platform/video/v4l2/DeviceIdentity.h"
#include "platform/video/v4l2/UdevHandle.h"

#include <QSocketNotifier>

#include <algorithm>

#include <cstring>

namespace vidmira::platform::v4l2 {
namespace {

std::string text(const char* value)
{
    return value ? std::string(value) : std::string();
}

std::string property(udev_device* device, const char* name)
{
    return text(udev_device_get_property_value(device, name));
}

// "0x1cd7" as sysfs writes PCI ids -> "1cd7".
std::string hexId(std::string value)
{
    if (value.rfind("0x", 0) == 0)
        value = value.substr(2);
    return value;
}

VideoNodeRecord recordFor(udev_device* device)
{
    VideoNodeRecord record;
    record.sysPath = text(udev_device_get_syspath(device));
    record.devNode = text(udev_device_get_devnode(device));
    record.bus = property(device, "ID_BUS");
    record.serial = property(device, "ID_SERIAL");
    record.hasSerialNumber = !property(device, "ID_SERIAL_SHORT").empty();
    record.interfaceNumber = property(device, "ID_USB_INTERFACE_NUM");
    record.pathIdentity = property(device, "ID_PATH");
    record.index = text(udev_device_get_sysattr_value(device, "index"));
    record.vendorId = property(device, "ID_VENDOR_ID");
    record.productId = property(device, "ID_MODEL_ID");
    record.vendorName = decodeUdevText(property(device, "ID_VENDOR_ENC"));
    // A USB device without a manufacturer string gets its vendor number as ID_VENDOR_ENC;
    // the hardware database's name says more.
    if (record.vendorName.empty() || record.vendorName == record.vendorId) {
        if (auto known = property(device, "ID_VENDOR_FROM_DATABASE"); !known.empty())
            record.vendorName = known;
    }
    record.productName = property(device, "ID_V4L_PRODUCT");
    if (record.productName.empty())
        record.productName = text(udev_device_get_sysattr_value(device, "name"));
    record.capabilities = property(device, "ID_V4L_CAPABILITIES");
    if (record.bus.empty() || record.vendorId.empty()) {
        // PCI (and other non-USB) devices: the bus and ids are on the parent device.
        if (udev_device* pci = udev_device_get_parent_with_subsystem_devtype(device, "pci", nullptr)) {
            if (record.bus.empty())
                record.bus = "pci";
            if (record.vendorId.empty()) {
                record.vendorId = hexId(text(udev_device_get_sysattr_value(pci, "vendor")));
                record.productId = hexId(text(udev_device_get_sysattr_value(pci, "device")));
            }
            if (record.vendorName.empty())
                record.vendorName = text(udev_device_get_property_value(pci, "ID_VENDOR_FROM_DATABASE"));
        } else if (record.bus.empty()
                   && udev_device_get_parent_with_subsystem_devtype(device, "platform", nullptr)) {
            record.bus = "platform";
        }
    }
    return record;
}

} // namespace

struct UdevVideoNodeDirectory::State {
    UdevHandle<udev> context;
    UdevHandle<udev_monitor> monitor;
    // Declared last: it stops watching the monitor's descriptor before the monitor goes.
    std::unique_ptr<QSocketNotifier> notifier;
    EventHandler handler;
};

UdevVideoNodeDirectory::UdevVideoNodeDirectory() : state_(std::make_unique<State>())
{
    state_->context.reset(udev_new());
    if (!state_->context)
        logLine("udev is unavailable: capture devices cannot be listed.");
}

UdevVideoNodeDirectory::~UdevVideoNodeDirectory() = default;

std::vector<VideoNodeRecord> UdevVideoNodeDirectory::nodes()
{
    std::vector<VideoNodeRecord> records;
    // A context of its own: libudev objects are not thread-safe, and nodes() may be asked
    // from any thread while the monitor works on the main thread.
    const UdevHandle<udev> context(udev_new());
    if (!context)
        return records;
    const UdevHandle<udev_enumerate> enumerate(udev_enumerate_new(context.get()));
    if (!enumerate)
        return records;
    udev_enumerate_add_match_subsystem(enumerate.get(), "video4linux");
    udev_enumerate_scan_devices(enumerate.get());
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get()))
    {
        const UdevHandle<udev_device> device(udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        if (device && udev_device_get_devnode(device.get()))
            records.push_back(recordFor(device.get()));
    }
    // The system's order: by node name, so video0 comes before video10 only by number.
    std::sort(records.begin(), records.end(), [](const VideoNodeRecord& a, const VideoNodeRecord& b) {
        return a.devNode.size() != b.devNode.size() ? a.devNode.size() < b.devNode.size() : a.devNode < b.devNode;
    });
    return records;
}

void UdevVideoNodeDirectory::monitor(EventHandler handler)
{
    state_->handler = std::move(handler);
    if (state_->monitor || !state_->context)
        return;
    state_->monitor.reset(udev_monitor_new_from_netlink(state_->context.get(), "udev"));
    if (!state_->monitor) {
        logLine("udev monitor unavailable: capture devices plugged in later are not seen.");
        return;
    }
    udev_monitor_filter_add_match_subsystem_devtype(state_->monitor.get(), "video4linux", nullptr);
    if (udev_monitor_enable_receiving(state_->monitor.get()) < 0) {
        logLine("udev monitor unavailable: capture devices plugged in later are not seen.");
        return;
    }
    state_->notifier = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(state_->monitor.get()), QSocketNotifier::Read);
    QObject::connect(state_->notifier.get(), &QSocketNotifier::activated, [state = state_.get()] {
        // Drain everything queued: one wake-up may carry several events.
        while (const UdevHandle<udev_device> device{udev_monitor_receive_device(state->monitor.get())}) {
            const std::string action = text(udev_device_get_action(device.get()));
            const bool hasNode = udev_device_get_devnode(device.get()) != nullptr;
            const VideoNodeRecord record = recordFor(device.get());
            if (!state->handler || !hasNode)
                continue;
            if (action == "add")
                state->handler(VideoNodeAction::added, record);
            else if (action == "remove")
                state->handler(VideoNodeAction::removed, record);
        }
    });
}

} // namespace vidmira::platform::v4l2
