#pragma once

#include "platform/video/CaptureDevice.h"

#include <QString>

#include <vector>

namespace vidmira {

// How many usable formats a caller needs: whether a device has one, or all of them.
enum class UsableFormatSearch { first, all };

// The device's formats that have a description and a size of at least 1 x 1, in the
// device's order. Each format without a description that the search passes is skipped
// with skippedLine logged.
std::vector<platform::CaptureFormatPtr> usableFormats(const platform::CaptureDevice& device, const char* skippedLine,
                                                      UsableFormatSearch search);

} // namespace vidmira
