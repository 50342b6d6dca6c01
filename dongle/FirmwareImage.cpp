#include "dongle/FirmwareImage.h"

#include <QtEndian>

#include <algorithm>

namespace vidmira::firmware {
namespace {

constexpr qsizetype blockSize = 512;
constexpr std::uint32_t startMagic0 = 0x0A324655;
constexpr std::uint32_t startMagic1 = 0x9E5D5157;
constexpr std::uint32_t endMagic = 0x0AB16F30;
constexpr std::uint32_t familyIdPresent = 0x00002000;

std::uint32_t wordAt(const char* block, qsizetype offset)
{
    return qFromLittleEndian<std::uint32_t>(block + offset);
}

} // namespace

bool isUF2ImageFor(const QByteArray& image, const std::vector<std::uint32_t>& acceptedFamilies)
{
    if (image.isEmpty() || image.size() % blockSize != 0)
        return false;
    bool namesAccepted = false;
    for (qsizetype offset = 0; offset < image.size(); offset += blockSize) {
        const char* block = image.constData() + offset;
        if (wordAt(block, 0) != startMagic0 || wordAt(block, 4) != startMagic1 || wordAt(block, 508) != endMagic)
            return false;
        if (!(wordAt(block, 8) & familyIdPresent))
            continue;
        const std::uint32_t family = wordAt(block, 28);
        if (std::find(acceptedFamilies.begin(), acceptedFamilies.end(), family) != acceptedFamilies.end())
            namesAccepted = true;
        else if (family != absoluteFamily)
            return false;
    }
    return namesAccepted;
}

} // namespace vidmira::firmware
