#pragma once

#include "platform/video/v4l2/VideoNodeRecord.h"

#include <cstdint>
#include <string>

namespace vidmira::platform::v4l2 {

// The names a capture device goes by, from its udev record.
//
// uniqueID survives replug and reboot and never uses the videoN number. A device with a
// serial number of its own is named as /dev/v4l/by-id names it (bus, serial and the node's
// index), with its USB interface so that two capture functions of one device differ.
// Without a serial number two identical devices would share that name, so the place on
// the bus names it instead, as /dev/v4l/by-path does: stable as long as it stays in its port.
std::string uniqueIDFor(const VideoNodeRecord& node);

// "VVVV:PPPP" (lower-case hex as udev and lsusb write it), else the product name.
std::string modelIDFor(const VideoNodeRecord& node);

// A four-character transport code as CaptureDevice::transportType() gives it.
std::uint32_t transportFor(const VideoNodeRecord& node);

// udev's *_ENC values escape bytes as \xNN; this undoes that and trims blanks.
std::string decodeUdevText(const std::string& encoded);

} // namespace vidmira::platform::v4l2
