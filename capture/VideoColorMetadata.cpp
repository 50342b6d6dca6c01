#include "capture/VideoColorMetadata.h"

#include "platform/video/ColorTags.h"
#include "platform/video/FourCharCode.h"

#include <optional>
#include <string>

namespace vidmira {

namespace {

namespace tag = platform::colortag;

struct Name {
    const char* tag;
    const char* name;
};

QString friendly(const std::optional<std::string>& value, std::initializer_list<Name> names, const char* missing)
{
    if (!value)
        return QString::fromUtf8(missing);
    for (const auto& entry : names) {
        if (*value == entry.tag)
            return QString::fromUtf8(entry.name);
    }
    return QString::fromStdString(*value);
}

QString friendlyPrimaries(const std::optional<std::string>& value)
{
    return friendly(value,
                    {{tag::primariesITU_R_709_2, "Rec. 709"},
                     {tag::primariesP3_D65, "Display P3"},
                     {tag::primariesITU_R_2020, "Rec. 2020"}},
                    "Unspecified primaries");
}

QString friendlyTransfer(const std::optional<std::string>& value)
{
    return friendly(value,
                    {{tag::transferSRGB, "sRGB"},
                     {tag::transferITU_R_709_2, "Rec. 709"},
                     {tag::transferSMPTE_240M_1995, "SMPTE 240M"},
                     {tag::transferSMPTE_ST_2084_PQ, "PQ (HDR)"},
                     {tag::transferITU_R_2100_HLG, "HLG (HDR)"}},
                    "Unspecified transfer");
}

QString friendlyMatrix(const std::optional<std::string>& value)
{
    return friendly(value,
                    {{tag::matrixITU_R_709_2, "Rec. 709 matrix"},
                     {tag::matrixITU_R_601_4, "Rec. 601 matrix"},
                     {tag::matrixITU_R_2020, "Rec. 2020 matrix"}},
                    "RGB");
}

QString rangeOf(std::uint32_t code)
{
    using platform::fourCharCode;
    if (code == fourCharCode("2vuy") || code == fourCharCode("420v"))
        return QStringLiteral("Video range");
    if (code == fourCharCode("420f") || code == fourCharCode("BGRA") || code == fourCharCode("yuvf"))
        return QStringLiteral("Full range");
    return QStringLiteral("Range unspecified");
}

} // namespace

QString VideoColorMetadata::fourCC(std::uint32_t code)
{
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = std::uint8_t(code >> shift);
        if (byte > 127)
            return QStringLiteral("0x") + QString::number(code, 16).toUpper().rightJustified(8, u'0');
        text.append(QChar(char16_t(byte)));
    }
    return text;
}

VideoColorMetadata VideoColorMetadata::read(const platform::VideoFrame& frame, VideoColorMode mode)
{
    const auto& tags = frame.colorTags();
    VideoColorMetadata metadata;
    metadata.primaries = friendlyPrimaries(tags.primaries);
    metadata.transferFunction = friendlyTransfer(tags.transferFunction);
    metadata.yCbCrMatrix = friendlyMatrix(tags.yCbCrMatrix);
    metadata.range = rangeOf(frame.pixelFormat());
    metadata.pixelFormat = fourCC(frame.pixelFormat());
    metadata.isHDRTagged = tags.transferFunction
        && (*tags.transferFunction == tag::transferSMPTE_ST_2084_PQ || *tags.transferFunction == tag::transferITU_R_2100_HLG);
    switch (mode) {
    case VideoColorMode::automatic:
        metadata.outputSpace = tags.primaries && *tags.primaries == tag::primariesP3_D65 ? OutputSpace::displayP3
                                                                                           : OutputSpace::sRGB;
        break;
    case VideoColorMode::rec709: metadata.outputSpace = OutputSpace::sRGB; break;
    case VideoColorMode::displayP3: metadata.outputSpace = OutputSpace::displayP3; break;
    }
    return metadata;
}

QString VideoColorMetadata::summary() const
{
    const QString bullet = QStringLiteral(" \u2022 ");
    return primaries + bullet + transferFunction + bullet + yCbCrMatrix + bullet + range;
}

} // namespace vidmira
