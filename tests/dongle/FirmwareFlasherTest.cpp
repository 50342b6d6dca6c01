#include "dongle/FirmwareFlasher.h"
#include "dongle/FirmwareImage.h"
#include "tests/fakes/FakeMountTable.h"
#include "tests/support/QtPrinters.h"

#include "platform/time/VirtualClock.h"
#include "platform/volumes/linux/ProcMountTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace vidmira::testing {
namespace {

// A UF2 image of blocks for the given families (0: no family named).
QByteArray uf2Image(const std::vector<std::uint32_t>& blockFamilies, std::uint32_t endMagic = 0x0AB16F30)
{
    QByteArray image;
    for (const std::uint32_t family : blockFamilies) {
        QByteArray block(512, '\0');
        auto put = [&block](int offset, std::uint32_t value) { qToLittleEndian(value, block.data() + offset); };
        put(0, 0x0A324655);
        put(4, 0x9E5D5157);
        put(8, family ? 0x2000 : 0);
        put(28, family);
        put(508, endMagic);
        image += block;
    }
    return image;
}

void writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(FirmwareImageTest, UF2CheckOnGeneratedImages)
{
    using namespace firmware;
    const std::vector<std::uint32_t> picoW{rp2040Family};
    const std::vector<std::uint32_t> pico2W{rp2350ArmSecureFamily, rp2350RiscVFamily};
    EXPECT_TRUE(isUF2ImageFor(uf2Image({rp2040Family, rp2040Family}), picoW));
    EXPECT_TRUE(isUF2ImageFor(uf2Image({absoluteFamily, rp2350ArmSecureFamily}), pico2W));
    EXPECT_FALSE(isUF2ImageFor(uf2Image({rp2350ArmSecureFamily}), picoW)) << "the other board's image";
    EXPECT_FALSE(isUF2ImageFor(uf2Image({rp2040Family, rp2350ArmSecureFamily}), picoW));
    EXPECT_FALSE(isUF2ImageFor(uf2Image({0}), picoW)) << "no family named anywhere";
    EXPECT_FALSE(isUF2ImageFor(uf2Image({rp2040Family}, 0), picoW)) << "bad end magic";
    EXPECT_FALSE(isUF2ImageFor(uf2Image({rp2040Family}) + "x", picoW)) << "not whole blocks";
    EXPECT_FALSE(isUF2ImageFor(QByteArray(), picoW));
    EXPECT_FALSE(isUF2ImageFor(QByteArray(512, 'A'), picoW));
}

TEST(FirmwareImageTest, AVanishedDriveCountsAsFlashedOnlyAtTheLastPiece)
{
    EXPECT_TRUE(firmware::vanishedCopyCountsAsFlashed(8192, 10000, 4096));
    EXPECT_TRUE(firmware::vanishedCopyCountsAsFlashed(10000, 10000, 4096));
    EXPECT_FALSE(firmware::vanishedCopyCountsAsFlashed(4096, 10000, 4096));
    EXPECT_FALSE(firmware::vanishedCopyCountsAsFlashed(0, 1000, 4096)) << "nothing written";
}

TEST(MountInfoTest, ParsesMountPointsAndTypes)
{
    const QByteArray text = "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
                            "98 29 8:17 / /media/me/RPI-RP2 rw,nosuid shared:50 - vfat /dev/sdb1 rw,fmask=0022\n"
                            "99 29 8:33 / /media/me/My\\040Drive rw - vfat /dev/sdc1 rw\n"
                            "broken line\n";
    const auto entries = platform::parseMountInfo(text);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].fileSystemType, "proc");
    EXPECT_EQ(entries[1].mountPoint, "/media/me/RPI-RP2");
    EXPECT_EQ(entries[1].fileSystemType, "vfat");
    EXPECT_EQ(entries[2].mountPoint, "/media/me/My Drive");
}

TEST(MountInfoTest, TheProcessMountTableHoldsTheRoot)
{
    platform::ProcMountTable table;
    const auto entries = table.entries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [](const platform::MountEntry& entry) { return entry.mountPoint == "/"; }));
}

class FirmwareFlasherTest : public ::testing::Test {
protected:
    platform::VirtualClock clock;
    platform::ScopedClock scopedClock{clock};
    QTemporaryDir media;
    QTemporaryDir firmwareFolder;
    std::shared_ptr<FakeMountTable> mounts = std::make_shared<FakeMountTable>();

    // A mounted boot volume; info is the INFO_UF2.TXT text, none without one.
    QString addVolume(const QString& name, const std::optional<QByteArray>& info, const char* type = "vfat")
    {
        const QString path = media.filePath(name);
        QDir().mkpath(path);
        if (info)
            writeFile(path + QStringLiteral("/INFO_UF2.TXT"), *info);
        table.push_back({path, QString::fromLatin1(type)});
        mounts->set(table);
        return path;
    }

    void waitForCopy(FirmwareFlasher& flasher)
    {
        while (flasher.isFlashing())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    std::vector<platform::MountEntry> table;
};

TEST_F(FirmwareFlasherTest, BoardsAreFoundByNameAndInfoFile)
{
    const struct {
        const char* name;
        std::optional<QByteArray> info;
        std::optional<FirmwareBoard> board;
    } cases[] = {
        {"RPI-RP2", std::nullopt, FirmwareBoard::picoW},
        {"RPI-RP2", QByteArray("Model: Raspberry Pi RP2\nBoard-ID: RP2350\n"), FirmwareBoard::pico2W},
        {"RP2350", std::nullopt, FirmwareBoard::pico2W},
        {"BOOT", QByteArray("Board-ID: RPI-RP2\n"), FirmwareBoard::picoW},
        {"rp2040", QByteArray("rp2040 board"), std::nullopt},
        {"USBSTICK", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        QTemporaryDir volume;
        if (c.info)
            writeFile(volume.filePath(QStringLiteral("INFO_UF2.TXT")), *c.info);
        EXPECT_EQ(FirmwareFlasher::detectBoard(volume.path(), QString::fromLatin1(c.name)), c.board) << c.name;
    }
}

TEST_F(FirmwareFlasherTest, OnlyTheHeadOfAnInfoFileIsRead)
{
    // A boot loader's info file is a few short lines: what lies beyond its first KiBs is
    // not read, however large the file is.
    const QByteArray filler(FirmwareFlasher::maxInfoFileBytes, ' ');
    const struct {
        const char* name;
        QByteArray info;
        std::optional<FirmwareBoard> board;
    } cases[] = {
        {"a marker at the end of the head", filler.left(filler.size() - 6) + "RP2350", FirmwareBoard::pico2W},
        {"a marker just beyond the head", filler + "RP2350", std::nullopt},
        {"a marker far beyond the head", filler.repeated(256) + "RP2040", std::nullopt},
    };
    for (const auto& c : cases) {
        QTemporaryDir volume;
        writeFile(volume.filePath(QStringLiteral("INFO_UF2.TXT")), c.info);
        EXPECT_EQ(FirmwareFlasher::detectBoard(volume.path(), QStringLiteral("BOOT")), c.board) << c.name;
    }
}

TEST_F(FirmwareFlasherTest, ListsFatBootVolumesInTableOrderAndFollowsChanges)
{
    FirmwareFlasher flasher(mounts, firmwareFolder.path());
    EXPECT_TRUE(flasher.volumes().empty());
    const QString first = addVolume(QStringLiteral("RPI-RP2"), std::nullopt);
    addVolume(QStringLiteral("USBSTICK"), std::nullopt);
    const QString second = addVolume(QStringLiteral("RP2350"), std::nullopt);
    addVolume(QStringLiteral("RPI-RP2b"), std::nullopt, "ext4");
    ASSERT_EQ(flasher.volumes().size(), 2u);
    EXPECT_EQ(flasher.volumes()[0].id, first);
    EXPECT_EQ(flasher.volumes()[0].path, first);
    EXPECT_EQ(flasher.volumes()[0].board, FirmwareBoard::picoW);
    EXPECT_EQ(flasher.volumes()[1].path, second);
    EXPECT_EQ(flasher.volumes()[1].board, FirmwareBoard::pico2W);
}

TEST_F(FirmwareFlasherTest, WithoutAnImageEveryFlashSaysSo)
{
    const QString path = addVolume(QStringLiteral("RPI-RP2"), std::nullopt);
    FirmwareFlasher flasher(mounts, firmwareFolder.path());
    flasher.flash(flasher.volumes().at(0));
    EXPECT_EQ(flasher.status(), "No bundled firmware for Pico W (RP2040) in this build.");
    EXPECT_TRUE(flasher.statusIsError());
    EXPECT_FALSE(flasher.isFlashing());
    EXPECT_EQ(FirmwareFlasher::installedFirmwareFolder().right(9), "/Firmware");
}

TEST_F(FirmwareFlasherTest, AWrongImageIsRefused)
{
    addVolume(QStringLiteral("RPI-RP2"), std::nullopt);
    writeFile(firmwareFolder.filePath(QStringLiteral("mirakey-picow.uf2")), uf2Image({firmware::rp2350RiscVFamily}));
    FirmwareFlasher flasher(mounts, firmwareFolder.path());
    flasher.flash(flasher.volumes().at(0));
    EXPECT_EQ(flasher.status(), "Flash failed: mirakey-picow.uf2 is not a UF2 image for Pico W (RP2040).");
    EXPECT_TRUE(flasher.statusIsError());
    EXPECT_FALSE(flasher.isFlashing());
}

TEST_F(FirmwareFlasherTest, FlashingReplacesTheFileAndRescansASecondLater)
{
    const QString path = addVolume(QStringLiteral("RPI-RP2"), std::nullopt);
    const QByteArray image = uf2Image(std::vector<std::uint32_t>(20, firmware::rp2040Family));
    writeFile(firmwareFolder.filePath(QStringLiteral("mirakey-picow.uf2")), image);
    writeFile(path + QStringLiteral("/mirakey-picow.uf2"), "old");
    FirmwareFlasher flasher(mounts, firmwareFolder.path());

    flasher.flash(flasher.volumes().at(0));
    EXPECT_EQ(flasher.status(), "Flashing Pico W (RP2040)...");
    EXPECT_TRUE(flasher.isFlashing());
    flasher.flash(flasher.volumes().at(0)); // ignored while the copy runs
    EXPECT_EQ(flasher.status(), "Flashing Pico W (RP2040)...");
    waitForCopy(flasher);
    EXPECT_EQ(flasher.status(), "Flashed Pico W (RP2040) - it disconnected and is rebooting into dongle mode.");
    EXPECT_FALSE(flasher.statusIsError());
    EXPECT_EQ(readFile(path + QStringLiteral("/mirakey-picow.uf2")), image);

    // The board reboots; the list follows a second later even without a change signal.
    mounts->setChangeHandler({});
    table.clear();
    mounts->set(table);
    EXPECT_EQ(flasher.volumes().size(), 1u);
    clock.advance(1.0);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(flasher.volumes().empty());
}

TEST_F(FirmwareFlasherTest, AStaleOrVanishingVolumeFails)
{
    const QString path = addVolume(QStringLiteral("RPI-RP2"), std::nullopt);
    writeFile(firmwareFolder.filePath(QStringLiteral("mirakey-picow.uf2")), uf2Image({firmware::rp2040Family}));
    FirmwareFlasher flasher(mounts, firmwareFolder.path());
    const FirmwareVolume volume = flasher.volumes().at(0);

    // Unmounted since the list was made.
    mounts->setChangeHandler({});
    mounts->set({});
    flasher.flash(volume);
    waitForCopy(flasher);
    EXPECT_EQ(flasher.status(), "Flash failed: the drive is no longer connected.");
    EXPECT_TRUE(flasher.statusIsError());

    // Gone after the check, before anything was written.
    mounts->set(table);
    mounts->setAfterRead([this, path, first = std::make_shared<bool>(true)] {
        if (std::exchange(*first, false)) {
            QDir(path).removeRecursively();
            mounts->set({});
        }
    });
    flasher.flash(volume);
    waitForCopy(flasher);
    EXPECT_EQ(flasher.status(), "Flash failed: the drive is no longer connected.");
    EXPECT_TRUE(flasher.statusIsError());
    EXPECT_FALSE(flasher.isFlashing());
}

} // namespace
} // namespace vidmira::testing
