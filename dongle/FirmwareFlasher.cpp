#include "dongle/FirmwareFlasher.h"

#include "dongle/FirmwareImage.h"
#include "platform/BuildConfig.h"
#include "platform/dispatch/MainThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vidmira {
namespace {

constexpr double rescanDelayAfterFlash = 1.0;
constexpr qsizetype copyPiece = FirmwareFlasher::copyPiece;

const FirmwareBoard allBoards[] = {FirmwareBoard::pico2W, FirmwareBoard::picoW};

QStringList markers(FirmwareBoard board)
{
    return board == FirmwareBoard::pico2W ? QStringList{QStringLiteral("RP2350")}
                                          : QStringList{QStringLiteral("RP2040"), QStringLiteral("RPI-RP2")};
}

std::vector<std::uint32_t> families(FirmwareBoard board)
{
    if (board == FirmwareBoard::picoW)
        return {firmware::rp2040Family};
    return {firmware::rp2350ArmSecureFamily, firmware::rp2350RiscVFamily, firmware::rp2350ArmNonSecureFamily};
}

bool isFatFileSystem(const QString& type)
{
    return type == QLatin1String("vfat") || type == QLatin1String("msdos") || type == QLatin1String("fat");
}

QString volumeNameOf(const QString& mountPoint)
{
    return QFileInfo(mountPoint).fileName();
}

} // namespace

QString firmwareBoardDisplayName(FirmwareBoard board)
{
    return board == FirmwareBoard::pico2W ? QStringLiteral("Pico 2 W (RP2350)") : QStringLiteral("Pico W (RP2040)");
}

QString firmwareImageFileName(FirmwareBoard board)
{
    return board == FirmwareBoard::pico2W ? QStringLiteral("mirakey-pico2w.uf2") : QStringLiteral("mirakey-picow.uf2");
}

std::optional<FirmwareBoard> FirmwareFlasher::detectBoard(const QString& volumePath, const QString& volumeName)
{
    QString text = volumeName;
    QFile info(volumePath + QStringLiteral("/INFO_UF2.TXT"));
    // Read at every rescan, on the main thread: a board's few lines, never a whole file
    // that some other volume happens to hold under that name.
    if (info.open(QIODevice::ReadOnly))
        text += u' ' + QString::fromUtf8(info.read(maxInfoFileBytes));
    for (const FirmwareBoard board : allBoards) {
        for (const QString& marker : markers(board)) {
            if (text.contains(marker, Qt::CaseSensitive))
                return board;
        }
    }
    return std::nullopt;
}

QString FirmwareFlasher::installedFirmwareFolder()
{
    return QString::fromUtf8(build::installedDataFolder) + QStringLiteral("/Firmware");
}

FirmwareFlasher::FirmwareFlasher(std::shared_ptr<platform::MountTable> mounts, QString firmwareFolder)
    : mounts_(std::move(mounts))
    , firmwareFolder_(std::move(firmwareFolder))
    , copyQueue_(std::make_unique<platform::SerialQueue>(std::string(build::bundleIdentifier) + ".firmware"))
{
    std::weak_ptr<bool> alive = alive_;
    mounts_->setChangeHandler([this, alive] {
        if (alive.lock())
            rescan();
    });
    rescan();
}

FirmwareFlasher::~FirmwareFlasher()
{
    alive_.reset();
    mounts_->setChangeHandler({});
    copyQueue_.reset();
}

void FirmwareFlasher::rescan()
{
    std::vector<FirmwareVolume> found;
    for (const auto& entry : mounts_->entries()) {
        if (!isFatFileSystem(entry.fileSystemType))
            continue;
        if (const auto board = detectBoard(entry.mountPoint, volumeNameOf(entry.mountPoint)))
            found.push_back({entry.mountPoint, entry.mountPoint, *board});
    }
    volumes_ = std::move(found);
    emit volumesChanged();
}

void FirmwareFlasher::setStatus(const QString& text, bool isError)
{
    status_ = text;
    statusIsError_ = isError;
    emit statusChanged();
}

void FirmwareFlasher::flash(const FirmwareVolume& volume)
{
    if (isFlashing_)
        return;
    const QString source = firmwareFolder_ + u'/' + firmwareImageFileName(volume.board);
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        setStatus(QStringLiteral("No bundled firmware for ") + firmwareBoardDisplayName(volume.board) +
                      QStringLiteral(" in this build."),
                  true);
        return;
    }
    const QByteArray image = file.readAll();
    // A wrong image copied onto the board would leave it without a working dongle.
    if (!firmware::isUF2ImageFor(image, families(volume.board))) {
        setStatus(QStringLiteral("Flash failed: ") + firmwareImageFileName(volume.board) +
                      QStringLiteral(" is not a UF2 image for ") + firmwareBoardDisplayName(volume.board) + u'.',
                  true);
        return;
    }
    isFlashing_ = true;
    setStatus(QStringLiteral("Flashing ") + firmwareBoardDisplayName(volume.board) + QStringLiteral("..."), false);
    const QString destination = volume.path + u'/' + firmwareImageFileName(volume.board);
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<platform::MountTable> mounts = mounts_;
    copyQueue_->async([this, alive, mounts, image, destination, volume] {
        const CopyOutcome outcome = copyImage(image, destination, volume, *mounts);
        platform::postToMain([this, alive, outcome, volume] {
            if (!alive.lock())
                return;
            outcome.flashed ? reportFlashed(volume) : fail(outcome.error);
        });
    });
}

bool FirmwareFlasher::stillMounted(const FirmwareVolume& volume, const platform::MountTable& mounts)
{
    for (const auto& entry : mounts.entries()) {
        if (entry.mountPoint == volume.path && isFatFileSystem(entry.fileSystemType))
            return detectBoard(volume.path, volumeNameOf(volume.path)) == volume.board;
    }
    return false;
}

FirmwareFlasher::CopyOutcome FirmwareFlasher::copyImage(const QByteArray& image, const QString& destination,
                                                        const FirmwareVolume& volume,
                                                        const platform::MountTable& mounts)
{
    const QString gone = QStringLiteral("Flash failed: the drive is no longer connected.");
    // The list may be stale: the board may have gone, or another drive taken its place.
    if (!stillMounted(volume, mounts))
        return {false, gone};
    const QByteArray path = QFile::encodeName(destination);
    unlink(path.constData()); // nothing there is the usual case
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_SYNC, 0644);
    qsizetype written = 0;
    int error = fd < 0 ? errno : 0;
    while (fd >= 0 && written < image.size()) {
        const ssize_t n = write(fd, image.constData() + written,
                                static_cast<std::size_t>(std::min(copyPiece, image.size() - written)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        written += n;
    }
    if (fd >= 0 && close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    if (error == 0)
        return {true, {}};
    // The board reboots as soon as it has the whole image, which can take the drive away
    // before the last piece is acknowledged. Earlier than that, it is a failed copy.
    if (!QFileInfo::exists(volume.path) || !stillMounted(volume, mounts)) {
        if (firmware::vanishedCopyCountsAsFlashed(written, image.size(), copyPiece))
            return {true, {}};
        return {false, gone};
    }
    return {false, QStringLiteral("Flash failed: ") + QString::fromLocal8Bit(std::strerror(error))};
}

void FirmwareFlasher::reportFlashed(const FirmwareVolume& volume)
{
    setStatus(QStringLiteral("Flashed ") + firmwareBoardDisplayName(volume.board) +
                  QStringLiteral(" - it disconnected and is rebooting into dongle mode."),
              false);
    isFlashing_ = false;
    emit statusChanged();
    rescanTimer_.start(rescanDelayAfterFlash, false, [this] { rescan(); });
}

void FirmwareFlasher::fail(const QString& message)
{
    setStatus(message, true);
    isFlashing_ = false;
    emit statusChanged();
}

} // namespace vidmira
