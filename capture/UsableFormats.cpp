#include "capture/UsableFormats.h"

#include "foundation/Console.h"

namespace vidmira {

std::vector<platform::CaptureFormatPtr> usableFormats(const platform::CaptureDevice& device, const char* skippedLine,
                                                      UsableFormatSearch search)
{
    std::vector<platform::CaptureFormatPtr> usable;
    for (const auto& format : device.formats()) {
        if (!format->hasDescription()) {
            Console::log(skippedLine);
            continue;
        }
        if (format->width() >= 1 && format->height() >= 1) {
            usable.push_back(format);
            if (search == UsableFormatSearch::first)
                break;
        }
    }
    return usable;
}

} // namespace vidmira
