#include "capture/PixelFormatText.h"

#include <limits>

namespace vidmira {

QString stringForFourCharCode(std::uint32_t code)
{
    QString text;
    text.reserve(4);
    for (int shift = 24; shift >= 0; shift -= 8)
        text.append(QChar(char16_t((code >> shift) & 0xFF)));
    return text;
}

QString fourcc(const platform::CaptureFormat& format)
{
    const QString subtype = stringForFourCharCode(format.pixelFormat());
    for (const auto& extension : format.extensions()) {
        if (extension.key != platform::formatextension::decompressedFromFormatType)
            continue;
        if (!extension.number || *extension.number < 0
            || *extension.number > std::int64_t(std::numeric_limits<std::uint32_t>::max()))
            return subtype;
        const QString source = stringForFourCharCode(std::uint32_t(*extension.number));
        const QString prefix = source.toLower() == QStringLiteral("dmb1") ? QStringLiteral("MJPG") : source;
        return prefix + u'/' + subtype;
    }
    return subtype;
}

int fourccPriority(const QString& text)
{
    struct Entry {
        const char16_t* text;
        int priority;
    };
    // "YUYV" is V4L2's name for the packed 4:2:2 format that "YUY2" names elsewhere.
    static constexpr Entry table[] = {
        {u"UYVY", 0}, {u"YUY2", 0}, {u"YUYV", 0}, {u"YUVS", 0}, {u"YUVF", 0}, {u"422F", 0},
        {u"NV12", 1}, {u"420F", 1}, {u"420V", 1},
        {u"MJPG", 2}, {u"JPEG", 2},
        {u"H264", 3}, {u"AVC1", 3},
    };
    const qsizetype slash = text.indexOf(u'/');
    const QString key = (slash < 0 ? text : text.left(slash)).toUpper();
    for (const auto& entry : table) {
        if (key == QStringView(entry.text))
            return entry.priority;
    }
    return 4;
}

} // namespace vidmira
