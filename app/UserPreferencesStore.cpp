#include "app/PreferencesStore.h"

#include "app/Console.h"
#include "platform/BuildConfig.h"

#include <QFile>
#include <QSettings>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vidmira {
namespace {

// $HOME, else the password database entry of the user (QDir::homePath() would give "/").
QString homeDirectory()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return QFile::decodeName(home);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return QFile::decodeName(found->pw_dir);
    return {};
}

// $XDG_CONFIG_HOME when it names an absolute folder, else ~/.config.
QString configDirectory()
{
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return QFile::decodeName(config);
    return homeDirectory() + QStringLiteral("/.config");
}

// Makes the folder and its missing parents owner-only; folders that exist keep their mode.
void makeDirectories(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    for (qsizetype slash = path.indexOf('/', 1); ; slash = path.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? path : path.left(slash);
        struct stat existing {};
        if (::stat(part.constData(), &existing) != 0 && ::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            Console::log(QStringLiteral("Could not create the settings folder %1: %2")
                             .arg(QFile::decodeName(part), QString::fromLocal8Bit(std::strerror(errno))));
        if (slash < 0)
            break;
    }
}

// The file holds the watcher's webhook address, so it is made owner-only before the first
// write; a file that is there already is brought to the same mode.
void makeOwnerOnlyFile(const QString& file)
{
    const QByteArray path = QFile::encodeName(file);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::fchmod(fd, 0600) != 0)
        Console::log(QStringLiteral("Could not prepare the settings file %1: %2")
                         .arg(file, QString::fromLocal8Bit(std::strerror(errno))));
    if (fd >= 0)
        ::close(fd);
}

class UserPreferencesStore final : public PreferencesStore {
public:
    explicit UserPreferencesStore(const QString& file)
        : settings_(file, QSettings::IniFormat)
    {
    }

    bool contains(const QString& key) const override { return settings_.contains(key); }
    QVariant value(const QString& key) const override { return settings_.value(key); }

    void setValue(const QString& key, const QVariant& value) override
    {
        settings_.setValue(key, value);
        flush();
    }

    void remove(const QString& key) override
    {
        settings_.remove(key);
        flush();
    }

private:
    // Every change reaches the file at once; a failure is logged when it begins, not at
    // every later write.
    void flush()
    {
        settings_.sync();
        const bool failed = settings_.status() != QSettings::NoError;
        if (failed && !failing_)
            Console::log(QStringLiteral("Could not write the settings file %1").arg(settings_.fileName()));
        failing_ = failed;
    }

    QSettings settings_;
    bool failing_ = false;
};

} // namespace

QString userPreferencesFilePath()
{
    return configDirectory() + u'/' + QString::fromUtf8(build::bundleIdentifier) + QStringLiteral(".ini");
}

std::unique_ptr<PreferencesStore> makeUserPreferencesStore()
{
    const QString file = userPreferencesFilePath();
    makeDirectories(configDirectory());
    makeOwnerOnlyFile(file);
    return std::make_unique<UserPreferencesStore>(file);
}

} // namespace vidmira
