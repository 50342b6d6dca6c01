/*
 * Builds the list of effects from the built-in ones and the package files of a folder.
 * Construction seeds the folder first and loads it second, so that the example packages are
 * already in the first catalogue. Loading filters names by extension and decodes each file on its
 * own, so one bad package does not hide the rest. A reload replaces the whole list, which ends the
 * pointers handed out by effect().
 */
#include "effects/EffectLibrary.h"

#include "foundation/Console.h"
#include "foundation/NaturalCompare.h"
#include "foundation/PreferenceKeys.h"
#include "foundation/PreferencesStore.h"
#include "effects/BuiltInEffects.h"
#include "effects/EffectFiles.h"
#include "effects/EffectPackage.h"
#include "platform/paths/DataFolder.h"
#include "platform/paths/HomeDirectory.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace vidmira {

namespace {

// The example file name of earlier releases, removed when seeding runs.
constexpr const char* legacyExampleFile = "shadertoy-example.vmfx";

// Compares the part after the last dot without regard to case: "Glow.VMFX" passes, while a
// temporary file such as ".glow.vmfx.a1B2c3" ends in "a1b2c3" and does not.
bool hasPackageExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString extension = fileName.mid(dot + 1).toLower();
    return extension == QLatin1String("vmfx") || extension == QLatin1String("json");
}

} // namespace

EffectLibrary::EffectLibrary(QString effectsDirectory, PreferencesStore& defaults)
    : directory_(std::move(effectsDirectory))
    , defaults_(defaults)
{
    seedExamplesIfNeeded();
    reload();
}

QString EffectLibrary::effectsDirectory() { return effectsDirectory(platform::homeDirectory()); }

QString EffectLibrary::effectsDirectory(const std::string& home)
{
    // Without this an unknown home would still give a path ending in "/Effects"; seeding and
    // loading test for the empty result.
    if (home.empty())
        return {};
    return QFile::decodeName(QByteArray::fromStdString(platform::applicationDataFolder(home))) + QStringLiteral("/Effects");
}

const VideoEffect* EffectLibrary::effect(const QString& id) const
{
    for (const VideoEffect& candidate : effects_) {
        if (candidate.id == id)
            return &candidate;
    }
    return nullptr;
}

bool EffectLibrary::isBuiltInID(const QString& id)
{
    const auto& builtIns = allBuiltInEffects();
    return std::any_of(builtIns.begin(), builtIns.end(), [&](const VideoEffect& e) { return e.id == id; });
}

void EffectLibrary::reload()
{
    QList<VideoEffect> effects = allBuiltInEffects();
    // Packages seeded for the built-ins carry built-in ids and are dropped here, so those effects
    // are listed once.
    for (VideoEffect& imported : loadImportedEffects(directory_)) {
        if (!isBuiltInID(imported.id))
            effects.append(std::move(imported));
    }
    effects_ = std::move(effects);
}

void EffectLibrary::seedExamplesIfNeeded()
{
    const QString flag = QString::fromLatin1(preferenceKeys::effectsSeeded);
    // Without a home folder there is nowhere to write: leave the flag for a later run.
    if (defaults_.boolValue(flag) || directory_.isEmpty())
        return;
    {
        platform::makeDataFolder(QFile::encodeName(directory_).toStdString());
        QFile::remove(directory_ + QLatin1Char('/') + QLatin1String(legacyExampleFile));
        QList<VideoEffect> examples = allBuiltInEffects();
        examples.append(rollingScanlinesExample());
        for (const VideoEffect& example : examples) {
            const QString path = directory_ + QLatin1Char('/') + example.id + QLatin1String(effectPackageExtension);
            // A name that exists in any form (also a dangling link) is the user's.
            if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
                continue;
            try {
                // ExistingFile::keep also covers a file that appears after the test above. The
                // result is ignored, so one failed write does not stop the others.
                writeFileAtomically(path, encodeEffectPackage(example), ExistingFile::keep);
            } catch (const EffectPackageError&) {
                // An example that cannot be encoded is skipped, like a failed write.
            }
        }
    }
    // Once set, an example the user deletes is not written again at the next start.
    defaults_.setBool(flag, true);
}

QList<VideoEffect> EffectLibrary::loadImportedEffects(const QString& directory)
{
    if (directory.isEmpty())
        return {};
    const QDir folder(directory);
    if (!folder.exists() || !folder.isReadable())
        return {};
    // File-name order, so that effects whose names compare equal always come out the same
    // way, whatever order the file system lists them in.
    QStringList names = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                         QDir::NoSort);
    names.removeIf([](const QString& name) { return !hasPackageExtension(name); });
    // Byte order of the UTF-8 names does not depend on the locale. The sort by effect name below
    // is stable, so a.vmfx stays before b.vmfx when both hold an effect called "Glow".
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });

    QList<VideoEffect> effects;
    for (const QString& name : names) {
        auto bytes = readEffectFile(folder.filePath(name));
        bool loaded = false;
        // A failed read holds a text instead of bytes, and a bad package throws; both leave loaded
        // false and end in the same log line.
        if (auto* data = std::get_if<QByteArray>(&bytes)) {
            try {
                effects.append(decodeEffectPackage(*data));
                loaded = true;
            } catch (const EffectPackageError&) {
            }
        }
        if (!loaded)
            Console::log(QStringLiteral("Skipped invalid effect file: ") + name);
    }
    std::stable_sort(effects.begin(), effects.end(),
                     [](const VideoEffect& a, const VideoEffect& b) { return naturalCompare(a.name, b.name) < 0; });
    return effects;
}

} // namespace vidmira
