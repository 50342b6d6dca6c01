#include "platform/bluetooth/PeripheralIdentity.h"

#include <gtest/gtest.h>

namespace vidmira::platform {
namespace {

TEST(PeripheralIdentityTest, AnAddressBecomesAStableIdentifierAndBack)
{
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0xA1B2C3D41A2B, "00000000-0000-0000-0000-A1B2C3D41A2B"},
        {0x000000000001, "00000000-0000-0000-0000-000000000001"},
        {0xFFFFFFFFFFFF, "00000000-0000-0000-0000-FFFFFFFFFFFF"},
    };
    for (const auto& [address, text] : cases) {
        const PeripheralId id = peripheralIdForAddress(address);
        EXPECT_EQ(peripheralIdText(id), QString::fromLatin1(text));
        EXPECT_EQ(id, QUuid(QString::fromLatin1(text)));
        EXPECT_EQ(addressForPeripheralId(id), address);
    }
    EXPECT_EQ(peripheralIdForAddress(0x1'A1B2C3D41A2B), peripheralIdForAddress(0xA1B2C3D41A2B))
        << "only 48 bits are an address";
    EXPECT_FALSE(addressForPeripheralId(QUuid(QStringLiteral("8F0C2C1E-6B0A-4C1D-9E2F-0123456789AB"))));
}

} // namespace
} // namespace vidmira::platform
