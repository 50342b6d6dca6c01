/*
 * Keeps the user's choice of effect, preset and values and turns it into the settings snapshot
 * that is drawn from. Each setter stores its value, emits its signal, saves to the preferences and
 * then rebuilds the snapshot. Where there are checks, an effect that is not built in enters the
 * snapshot only after its source was accepted. A lock guards the snapshot alone; the other state
 * is used without one and belongs to the main thread. A mark in the preferences names the effect
 * on show, so that the next start can tell how the last run ended.
 */
#include "effects/EffectSelection.h"

#include "foundation/Console.h"
#include "foundation/PreferenceKeys.h"
#include "effects/EffectFiles.h"
#include "effects/EffectFrameRule.h"
#include "effects/EffectPackage.h"
#include "effects/EffectValues.h"
#include "platform/paths/DataFolder.h"
#include "platform/text/NumberText.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QUrl>

namespace vidmira {

namespace {

const QString saveFailure = QStringLiteral("Could not save the effect: ");

void showFolder(const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }

const QString shownKey = QString::fromLatin1(preferenceKeys::effectShown);

// The import's text for a source the checks refused.
QString importRefusal(const EffectCheckVerdict& verdict)
{
    switch (verdict.kind) {
    case EffectCheckVerdict::Kind::noEffectMain:
        return QStringLiteral("The effect did not compile:\nThe effect has no 'effectMain' fragment function.");
    case EffectCheckVerdict::Kind::tooSlow:
        return QStringLiteral("The effect is too slow:\n") + verdict.description;
    case EffectCheckVerdict::Kind::compileFailure:
    case EffectCheckVerdict::Kind::accepted:
        break;
    }
    return QStringLiteral("The effect did not compile:\n") + verdict.description;
}

} // namespace

// Fills the state but builds no snapshot; that happens at the first refreshEffectSnapshot, which
// each setter calls.
EffectSelection::EffectSelection(AppPreferences& preferences, QString effectsDirectory,
                                 std::shared_ptr<EffectSourceChecks> checks, QObject* parent)
    : QObject(parent)
    , preferences_(preferences)
    , library_(std::make_unique<EffectLibrary>(std::move(effectsDirectory), preferences.defaults()))
    , checks_(std::move(checks))
    , folderRevealer_(showFolder)
    , effectsEnabled_(preferences.effectsEnabled())
    , selectedEffectID_(preferences.selectedEffectID())
    , selectedPresetName_(preferences.selectedPresetName())
    , effectValues_(preferences.effectValues())
    , effectCatalogToken_(QUuid::createUuid())
{
    // Still there, the mark of the effect being shown says the last run did not end in
    // order: the effect may be what ended it, and is not shown again unasked.
    if (const std::optional<QString> shown = preferences_.defaults().stringValue(shownKey)) {
        // Removed whether or not effects are on, so that one bad end is acted on only once.
        preferences_.defaults().remove(shownKey);
        if (effectsEnabled_) {
            effectsEnabled_ = false;
            preferences_.setEffectsEnabled(false);
            Console::log(QStringLiteral("⚠️ Display effects were switched off: Vidmira ended unexpectedly while the "
                                        "effect '%1' was shown.")
                             .arg(*shown));
        }
    }
}

void EffectSelection::setEffectsEnabled(bool value)
{
    // Switched on again, an effect that was switched off for its frame time is tried anew.
    if (value)
        switchedOff_.clear();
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

// The pointer lives until the next reload of the library. An id that is not in the catalogue also
// gives nullptr, so a deleted package acts like no effect while the choice itself is kept.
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
    // Copied now, because the setters below emit signals, and a slot that reloads the library
    // would leave effect dangling.
    const QString id = effect->id;
    // Taken while the preset is still selected, so that a change of one value starts from the
    // values in force, not from those without the preset.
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
    if (!effect)
        return std::nullopt;
    // Refusals come before frame-time switch-offs, and both before the lookup. The source must
    // match too, so that a package edited under the same id does not inherit the old message.
    for (const auto* noted : {&refusals_, &switchedOff_}) {
        if (auto found = noted->find(effect->id); found != noted->end() && found->second.source == effect->source)
            return found->second.message;
    }
    if (!compileErrorLookup_)
        return std::nullopt;
    return compileErrorLookup_(effect->id);
}

// filePath is taken by value, since a reference could dangle once the coroutine is suspended.
// Nothing is written until a check, if there is one, has accepted the source, and a failure leaves
// the selection as it was.
platform::MainTask<std::optional<QString>> EffectSelection::importEffect(QString filePath)
{
    auto read = readEffectFile(filePath);
    if (auto* reason = std::get_if<QString>(&read))
        co_return QStringLiteral("Could not read the file: ") + *reason;
    const QByteArray bytes = std::get<QByteArray>(read);

    VideoEffect effect;
    try {
        effect = decodeEffectPackage(bytes);
    } catch (const EffectPackageError& error) {
        co_return QStringLiteral("Not a valid effect file: ") + error.description();
    }
    if (checks_) {
        std::optional<EffectCheckVerdict> verdict = checks_->knownVerdict(effect.source);
        if (!verdict) {
            // The check runs in a helper process for up to seconds; the main thread goes on.
            QPointer<EffectSelection> guard(this);
            // The inner lambda owns copies of checks_ and the source, so that starting the check
            // does not depend on this object.
            auto checking = platform::awaitCompletion<EffectCheckVerdict>(
                [checks = checks_, source = effect.source](std::function<void(EffectCheckVerdict)> done) {
                    checks->check(source, [done](const EffectCheckVerdict& found) { done(found); });
                });
            verdict = co_await checking;
            // This object may have been destroyed during the wait, so no member may be touched
            // before this test.
            if (!guard)
                co_return QStringLiteral("Could not save the effect: Vidmira is closing.");
        }
        if (!verdict->accepted())
            co_return importRefusal(*verdict);
    }

    const QString folder = library_->directory();
    if (folder.isEmpty())
        co_return saveFailure + QStringLiteral("No home folder is known for the effects folder.");
    if (platform::makeDataFolder(QFile::encodeName(folder).toStdString()))
        co_return saveFailure + QStringLiteral("The folder %1 cannot be created.").arg(folder);
    // decodeEffectPackage has refused such an id already; the test stands again where the id
    // becomes part of a path, because "../x" would leave the folder.
    if (effect.id.contains(QLatin1Char('/')))
        co_return saveFailure + QStringLiteral("The effect id contains a \"/\".");
    // The catalogue always lists the built-in effect under its own id, so a package with
    // that id would be stored and then never used.
    if (EffectLibrary::isBuiltInID(effect.id))
        co_return saveFailure
            + QStringLiteral("\"%1\" is the id of a built-in effect; give the package an id of its own.").arg(effect.id);
    const QString target = folder + QLatin1Char('/') + effect.id + QLatin1String(effectPackageExtension);
    // The bytes as read are stored, not a new encoding, so members the decoder ignores stay in the
    // file. A package already stored under this name is replaced.
    if (auto problem = writeFileAtomically(target, bytes, ExistingFile::replace))
        co_return saveFailure + *problem;

    // The order matters: the reload makes the new id findable, the old preset name is dropped
    // before the new effect is selected, and enabling comes last, which also clears earlier
    // frame-time notes.
    library_->reload();
    effectCatalogToken_ = QUuid::createUuid();
    emit effectCatalogTokenChanged();
    refreshEffectSnapshot();
    setSelectedPresetName(std::nullopt);
    setSelectedEffectID(effect.id);
    setEffectsEnabled(true);
    co_return std::nullopt;
}

std::optional<QString> EffectSelection::switchOffTooSlowEffect(const QString& effectID, double seconds)
{
    const VideoEffect* effect = currentEffect();
    // A late report about an effect that is no longer selected or switched on is dropped.
    if (!effectsEnabled_ || !effect || effect->id != effectID)
        return std::nullopt;
    const EffectFrameRule rule;
    const QString message = QStringLiteral("Effect '%1' was switched off: a frame took %2 s to draw; an effect may "
                                           "take at most %3 s.")
                                .arg(effect->name, platform::fixedQ(seconds, 2), QString::number(rule.budgetSeconds));
    Console::log(QStringLiteral("⚠️ ") + message);
    // Copied before setEffectsEnabled emits signals. Switching off leaves switchedOff_ alone and
    // switching on clears it, so the note added below lasts until effects are switched on again.
    const QString source = effect->source;
    setEffectsEnabled(false);
    switchedOff_[effectID] = Refusal{source, message};
    emit currentEffectCompileErrorChanged();
    return message;
}

void EffectSelection::endOfRun()
{
    // Stops later snapshots from writing the mark again, which would make an orderly end look like
    // a crash at the next start.
    ended_ = true;
    shownEffectID_.reset();
    preferences_.defaults().remove(shownKey);
}

QString EffectSelection::refusalMessage(const VideoEffect& effect, const EffectCheckVerdict& verdict)
{
    switch (verdict.kind) {
    case EffectCheckVerdict::Kind::noEffectMain:
        return QStringLiteral("Effect '%1' has no 'effectMain' fragment function.").arg(effect.name);
    case EffectCheckVerdict::Kind::tooSlow:
        // The two-argument form fills both places in one pass, so a "%2" inside an effect's name
        // is not taken for a place.
        return QStringLiteral("Effect '%1' is too slow: %2").arg(effect.name, verdict.description);
    case EffectCheckVerdict::Kind::compileFailure:
    case EffectCheckVerdict::Kind::accepted:
        break;
    }
    return QStringLiteral("Effect '%1' failed to compile: %2").arg(effect.name, verdict.description);
}

void EffectSelection::noteRefusal(const VideoEffect& effect, const EffectCheckVerdict& verdict)
{
    const QString message = refusalMessage(effect, verdict);
    // Each rebuild of the snapshot comes here while a refused effect is selected, also when just a
    // value changed; the same source and message are not logged and signalled again.
    if (auto found = refusals_.find(effect.id);
        found != refusals_.end() && found->second.source == effect.source && found->second.message == message)
        return;
    refusals_[effect.id] = Refusal{effect.source, message};
    Console::log(QStringLiteral("⚠️ ") + message);
    emit currentEffectCompileErrorChanged();
}

void EffectSelection::noteShownEffect(const std::optional<QString>& id)
{
    // Spares the preferences a write and a flush when the snapshot is rebuilt for the same effect.
    if (ended_ || id == shownEffectID_)
        return;
    shownEffectID_ = id;
    if (!id) {
        preferences_.defaults().remove(shownKey);
        return;
    }
    // On disk before the renderer first compiles the effect, so that a crash in the
    // driver is known at the next start.
    preferences_.defaults().setString(shownKey, *id);
    preferences_.defaults().flush();
}

void EffectSelection::revealEffectsFolder()
{
    const QString folder = library_->directory();
    if (folder.isEmpty())
        return;
    // The folder may be gone, for example deleted by the user, so it is made before it is shown.
    platform::makeDataFolder(QFile::encodeName(folder).toStdString());
    if (folderRevealer_)
        folderRevealer_(folder);
}

void EffectSelection::refreshEffectSnapshot()
{
    EffectSettings snapshot;
    const VideoEffect* effect = effectsEnabled_ ? currentEffect() : nullptr;
    bool drawable = effect != nullptr && (effect->isBuiltIn || !checks_);
    if (effect && !drawable) {
        if (const std::optional<EffectCheckVerdict> verdict = checks_->knownVerdict(effect->source)) {
            drawable = verdict->accepted();
            if (!drawable)
                noteRefusal(*effect, *verdict);
        } else if (checking_.insert(effect->source).second) {
            // Drawn plain until the verdict is in; then the snapshot is made again.
            QPointer<EffectSelection> guard(this);
            // checking_ admits one running check per source, however often the snapshot is
            // rebuilt. The callback ignores its verdict, because the selection may have changed
            // meanwhile: it clears the entry and rebuilds, and the rebuild asks knownVerdict about
            // the effect selected then. It touches members without a lock, so it has to run on
            // this object's thread.
            checks_->check(effect->source, [guard, source = effect->source](const EffectCheckVerdict&) {
                if (!guard)
                    return;
                guard->checking_.erase(source);
                guard->refreshEffectSnapshot();
            });
        }
    }
    if (drawable) {
        snapshot.enabled = true;
        snapshot.effect = *effect;
        snapshot.parameters = effect->resolvedValues(effectiveEffectValues(*effect, selectedPresetName_, effectValues_));
    }
    // Comes before the snapshot is published, so that the mark is stored before a reader can see a
    // newly drawable effect.
    noteShownEffect(drawable ? std::optional<QString>(effect->id) : std::nullopt);
    // Held only for the move, so that a reader does not wait for the checks and the preferences
    // above.
    std::lock_guard lock(effectSettingsLock_);
    effectSettingsSnapshot_ = std::move(snapshot);
}

EffectSettings EffectSelection::effectSettings() const
{
    // The copy is made before the lock is released, so a later rebuild does not change what the
    // caller holds.
    std::lock_guard lock(effectSettingsLock_);
    return effectSettingsSnapshot_;
}

} // namespace vidmira
