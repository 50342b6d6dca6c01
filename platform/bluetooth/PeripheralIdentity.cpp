#include "platform/bluetooth/PeripheralIdentity.h"

namespace vidmira::platform {

PeripheralId peripheralIdForAddress(std::uint64_t address)
{
    address &= 0xFFFF'FFFF'FFFFull;
    return QUuid(0, 0, 0, 0, 0, static_cast<uchar>(address >> 40), static_cast<uchar>(address >> 32),
                 static_cast<uchar>(address >> 24), static_cast<uchar>(address >> 16),
                 static_cast<uchar>(address >> 8), static_cast<uchar>(address));
}

std::optional<std::uint64_t> addressForPeripheralId(const PeripheralId& peripheral)
{
    if (peripheral.data1 != 0 || peripheral.data2 != 0 || peripheral.data3 != 0 || peripheral.data4[0] != 0
        || peripheral.data4[1] != 0)
        return std::nullopt;
    std::uint64_t address = 0;
    for (int i = 2; i < 8; ++i)
        address = (address << 8) | peripheral.data4[i];
    return address;
}

QString peripheralIdText(const PeripheralId& peripheral)
{
    return peripheral.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace vidmira::platform
