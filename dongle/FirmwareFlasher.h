#pragma once

#include "platform/dispatch/SerialQueue.h"
#include "platform/time/MainTimer.h"
#include "platform/volumes/MountTable.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vidmira {

enum class FirmwareBoard { pico2W, picoW };

QString firmwareBoardDisplayName(FirmwareBoard board);
// The image's file name in the firmware folder.
QString firmwareImageFileName(FirmwareBoard board);

struct FirmwareVolume {
    QString id; // the path
    QString path;
    FirmwareBoard board = FirmwareBoard::picoW;
    friend bool operator==(const FirmwareVolume& a, const FirmwareVolume& b) { return a.id == b.id; }
};

// Finds Pico boards in their boot mode among the mounted FAT volumes and copies the
// matching dongle firmware image onto the one chosen. Main thread, but for the copy.
class FirmwareFlasher final : public QObject {
    Q_OBJECT

public:
    // The board a boot volume is: its name, with its INFO_UF2.TXT when it has one.
    static std::optional<FirmwareBoard> detectBoard(const QString& volumePath, const QString& volumeName);
    // Written and synced one piece at a time, so that what was written is on the board.
    static constexpr qsizetype copyPiece = 4096;
    // The most of a volume's INFO_UF2.TXT that is read: its few lines fit many times over.
    static constexpr qsizetype maxInfoFileBytes = 4096;
    // The installed data folder's "Firmware".
    static QString installedFirmwareFolder();

    FirmwareFlasher(std::shared_ptr<platform::MountTable> mounts, QString firmwareFolder);
    ~FirmwareFlasher() override;

    const std::vector<FirmwareVolume>& volumes() const { return volumes_; }
    const QString& status() const { return status_; }
    bool statusIsError() const { return statusIsError_; }
    bool isFlashing() const { return isFlashing_; }

    void rescan();
    void flash(const FirmwareVolume& volume);

signals:
    void volumesChanged();
    void statusChanged();

private:
    struct CopyOutcome {
        bool flashed = false;
        QString error;
    };
    static CopyOutcome copyImage(const QByteArray& image, const QString& destination, const FirmwareVolume& volume,
                                 const platform::MountTable& mounts);
    static bool stillMounted(const FirmwareVolume& volume, const platform::MountTable& mounts);
    void setStatus(const QString& text, bool isError);
    void reportFlashed(const FirmwareVolume& volume);
    void fail(const QString& message);

    std::shared_ptr<platform::MountTable> mounts_;
    QString firmwareFolder_;
    std::vector<FirmwareVolume> volumes_;
    QString status_;
    bool statusIsError_ = false;
    bool isFlashing_ = false;
    platform::MainTimer rescanTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Last, so that a copy still running ends before the rest goes.
    std::unique_ptr<platform::SerialQueue> copyQueue_;
};

} // namespace vidmira
