#pragma once

#include "foundation/AppPreferences.h"
#include "effects/EffectLibrary.h"
#include "effects/EffectSettings.h"
#include "effects/EffectSourceChecks.h"
#include "platform/coro/MainTask.h"
#include "platform/dispatch/Mutex.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace vidmira {

// Which effect is drawn and with which values: the selection, the preset, the user's own
// values, imports into the effects folder and the lock-guarded snapshot the renderer
// copies once per frame. Each setter publishes, writes the setting to AppPreferences and
// rebuilds the snapshot; nothing compares the new value with the old. A user's effect
// reaches the snapshot only once the checks accepted its source; until then, and after
// they refused it, the picture is drawn plain. Main thread only, except effectSettings(),
// which any thread may call.
class EffectSelection : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool effectsEnabled READ effectsEnabled WRITE setEffectsEnabled NOTIFY effectsEnabledChanged)
    Q_PROPERTY(QString selectedEffectID READ selectedEffectID WRITE setSelectedEffectID NOTIFY selectedEffectIDChanged)
    Q_PROPERTY(std::optional<QString> selectedPresetName READ selectedPresetName WRITE setSelectedPresetName NOTIFY selectedPresetNameChanged)
    Q_PROPERTY(vidmira::EffectValues effectValues READ effectValues WRITE setEffectValues NOTIFY effectValuesChanged)
    Q_PROPERTY(QUuid effectCatalogToken READ effectCatalogToken NOTIFY effectCatalogTokenChanged)

public:
    // The renderer's stored compile error for an effect id, if a renderer exists.
    using CompileErrorLookup = std::function<std::optional<QString>(const QString& id)>;
    // Shows a folder in the file manager.
    using FolderRevealer = std::function<void(const QString& folder)>;

    // Makes, seeds and loads the library in effectsDirectory and reads the settings; the
    // snapshot stays disabled until the first refreshEffectSnapshot(). A run that ended
    // while an effect was shown (the application crashed) leaves effects switched off.
    EffectSelection(AppPreferences& preferences, QString effectsDirectory, std::shared_ptr<EffectSourceChecks> checks,
                    QObject* parent = nullptr);

    void setCompileErrorLookup(CompileErrorLookup lookup) { compileErrorLookup_ = std::move(lookup); }
    void setFolderRevealer(FolderRevealer revealer) { folderRevealer_ = std::move(revealer); }

    EffectLibrary& effectLibrary() { return *library_; }
    const EffectLibrary& effectLibrary() const { return *library_; }

    bool effectsEnabled() const { return effectsEnabled_; }
    const QString& selectedEffectID() const { return selectedEffectID_; }
    const std::optional<QString>& selectedPresetName() const { return selectedPresetName_; }
    const EffectValues& effectValues() const { return effectValues_; }
    QUuid effectCatalogToken() const { return effectCatalogToken_; }

    void setEffectsEnabled(bool value);
    void setSelectedEffectID(const QString& value);
    void setSelectedPresetName(const std::optional<QString>& value);
    void setEffectValues(const EffectValues& value);

    // The selected effect of the catalogue; nothing for "none" or an id not in it.
    const VideoEffect* currentEffect() const;

    // The slider value of a key of the current effect (0 without one).
    double effectValue(const QString& key) const;
    // Sets one value of the current effect: the values in force, with this one changed,
    // become the user's values for the effect, and a selected preset is let go.
    void setEffectValue(double value, const QString& key);

    // Why the current effect is not drawn: its check's verdict, or the renderer's compile
    // error, or the frame time that switched it off.
    std::optional<QString> currentEffectCompileError() const;

    // Checks a package file, stores it in the effects folder, reloads the catalogue and
    // selects the effect. Nothing on success, else the text for the user; a failure
    // changes nothing.
    platform::MainTask<std::optional<QString>> importEffect(QString filePath);

    // The renderer found the effect's passes too slow: effects are switched off and the
    // message for the user is returned (logged too); nothing when that effect is no longer
    // the one shown.
    std::optional<QString> switchOffTooSlowEffect(const QString& effectID, double seconds);

    // The orderly end of the run: the next start may show the effect again.
    void endOfRun();

    void revealEffectsFolder();

    void refreshEffectSnapshot();
    // The renderer's copy, taken under the snapshot lock.
    EffectSettings effectSettings() const;

signals:
    void effectsEnabledChanged();
    void selectedEffectIDChanged();
    void selectedPresetNameChanged();
    void effectValuesChanged();
    void effectCatalogTokenChanged();
    void currentEffectCompileErrorChanged();

private:
    // The text that tells why an effect is not drawn, for a verdict that refused it.
    static QString refusalMessage(const VideoEffect& effect, const EffectCheckVerdict& verdict);
    // Records a refusal for the effect's source and logs it, once per source.
    void noteRefusal(const VideoEffect& effect, const EffectCheckVerdict& verdict);
    void noteShownEffect(const std::optional<QString>& id);

    struct Refusal {
        QString source;
        QString message;
    };

    AppPreferences& preferences_;
    std::unique_ptr<EffectLibrary> library_;
    std::shared_ptr<EffectSourceChecks> checks_;
    // Why an effect is not drawn, by id, for the source text it was found for: the
    // checks' refusals, and the frame time that switched it off until effects are switched
    // on again.
    std::map<QString, Refusal> refusals_;
    std::map<QString, Refusal> switchedOff_;
    // The sources whose check runs.
    std::set<QString> checking_;
    std::optional<QString> shownEffectID_;
    bool ended_ = false;
    CompileErrorLookup compileErrorLookup_;
    FolderRevealer folderRevealer_;

    // Read while the render thread draws a picture.
    mutable threading::Mutex effectSettingsLock_{"EffectSelection.effectSettingsLock", "HostLink.lock VideoWindow.pictureLock"};
    EffectSettings effectSettingsSnapshot_;

    bool effectsEnabled_ = false;
    QString selectedEffectID_;
    std::optional<QString> selectedPresetName_;
    EffectValues effectValues_;
    QUuid effectCatalogToken_;
};

} // namespace vidmira
