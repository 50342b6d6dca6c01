#include "display/effects/EffectSelection.h"

#include "display/effects/EffectFiles.h"
#include "display/effects/EffectPackage.h"
#include "display/effects/EffectValues.h"
#include "platform/paths/DataFolder.h"

#include <QDesktopServices>
#include <QFile>
#include <QUrl>

namespace vidmira {

namespace {

const QString saveFailure = QStringLiteral("Could not save the effect: ");

void showFolder(const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }

} // namespace

EffectSelection::EffectSelection(AppPreferences& preferences, QString effectsDirectory, Validator validator,
                                 QObject* parent)
    : QObject(parent)
    , preferences_(preferences)
    , library_(std::make_unique<EffectLibrary>(std::move(effectsDirectory), preferences.defaults()))
    , validator_(std::move(validator))
    , folderRevealer_(showFolder)
    , effectsEnabled_(preferences.effectsEnabled())
    , selectedEffectID_(preferences.selectedEffectID())
    , selectedPresetName_(preferences.selectedPresetName())
    , effectValues_(preferences.effectValues())
    , effectCatalogToken_(QUuid::createUuid())
{
}

void EffectSelection::setEffectsEnabled(bool value)
{
    effectsEnabled_ = value;
    emit effectsEnabledChanged();
    preferences_.setEffectsEnabled(value);
    refreshEffectSnapshot();
}

void EffectSelection::setSelectedEffectID(const QString& value)
{
    selectedEffectID_ = value;
    emit selectedEffectIDChanged();
    preferences_.setSelectedEffectID(value);
    refreshEffectSnapshot();
}

void EffectSelection::setSelectedPresetName(const std::optional<QString>& value)
{
    selectedPresetName_ = value;
    emit selectedPresetNameChanged();
    preferences_.setSelectedPresetName(value);
    refreshEffectSnapshot();
}

void EffectSelection::setEffectValues(const EffectValues& value)
{
    effectValues_ = value;
    emit effectValuesChanged();
    preferences_.setEffectValues(value);
    refreshEffectSnapshot();
}

const VideoEffect* EffectSelection::currentEffect() const
{
    if (selectedEffectID_ == QLatin1String("none"))
        return nullptr;
    return library_->effect(selectedEffectID_);
}

double EffectSelection::effectValue(const QString& key) const
{
    const VideoEffect* effect = currentEffect();
    if (!effect)
        return 0;
    return effectValueForKey(*effect, key, selectedPresetName_, effectValues_);
}

void EffectSelection::setEffectValue(double value, const QString& key)
{
    const VideoEffect* effect = currentEffect();
    if (!effect)
        return;
    const QString id = effect->id;
    EffectValueMap values = effectiveEffectValues(*effect, selectedPresetName_, effectValues_);
    values.insert(key, value);
    if (selectedPresetName_)
        setSelectedPresetName(std::nullopt);
    EffectValues all = effectValues_;
    all.insert(id, values);
    setEffectValues(all);
}

std::optional<QString> EffectSelection::currentEffectCompileError() const
{
    const VideoEffect* effect = currentEffect();
    if (!effect || !compileErrorLookup_)
        return std::nullopt;
    return compileErrorLookup_(effect->id);
}

std::optional<QString> EffectSelection::importEffect(const QString& filePath)
{
    auto read = readEffectFile(filePath);
    if (auto* reason = std::get_if<QString>(&read))
        return QStringLiteral("Could not read the file: ") + *reason;
    const QByteArray& bytes = std::get<QByteArray>(read);

    VideoEffect effect;
    try {
        effect = decodeEffectPackage(bytes);
    } catch (const EffectPackageError& error) {
        return QStringLiteral("Not a valid effect file: ") + error.description();
    }
    if (auto problem = validator_ ? validator_(effect) : std::nullopt)
        return QStringLiteral("The effect did not compile:\n") + *problem;

    const QString folder = library_->directory();
    if (folder.isEmpty())
        return saveFailure + QStringLiteral("No home folder is known for the effects folder.");
    if (platform::makeDataFolder(QFile::encodeName(folder).toStdString()))
        return saveFailure + QStringLiteral("The folder %1 cannot be created.").arg(folder);
    if (effect.id.contains(QLatin1Char('/')))
        return saveFailure + QStringLiteral("The effect id contains a \"/\".");
    // The catalogue always lists the built-in effect under its own id, so a package with
    // that id would be stored and then never used.
    if (EffectLibrary::isBuiltInID(effect.id))
        return saveFailure
            + QStringLiteral("\"%1\" is the id of a built-in effect; give the package an id of its own.").arg(effect.id);
    const QString target = folder + QLatin1Char('/') + effect.id + QLatin1String(effectPackageExtension);
    if (auto problem = writeFileAtomically(target, bytes, ExistingFile::replace))
        return saveFailure + *problem;

    library_->reload();
    effectCatalogToken_ = QUuid::createUuid();
    emit effectCatalogTokenChanged();
    refreshEffectSnapshot();
    setSelectedPresetName(std::nullopt);
    setSelectedEffectID(effect.id);
    setEffectsEnabled(true);
    return std::nullopt;
}

void EffectSelection::revealEffectsFolder()
{
    const QString folder = library_->directory();
    if (folder.isEmpty())
        return;
    platform::makeDataFolder(QFile::encodeName(folder).toStdString());
    if (folderRevealer_)
        folderRevealer_(folder);
}

void EffectSelection::refreshEffectSnapshot()
{
    EffectSettings snapshot;
    if (effectsEnabled_) {
        if (const VideoEffect* effect = currentEffect()) {
            snapshot.enabled = true;
            snapshot.effect = *effect;
            snapshot.parameters = effect->resolvedValues(effectiveEffectValues(*effect, selectedPresetName_, effectValues_));
        }
    }
    std::lock_guard lock(effectSettingsLock_);
    effectSettingsSnapshot_ = std::move(snapshot);
}

EffectSettings EffectSelection::effectSettings() const
{
    std::lock_guard lock(effectSettingsLock_);
    return effectSettingsSnapshot_;
}

} // namespace vidmira
