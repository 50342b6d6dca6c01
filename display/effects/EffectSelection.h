#pragma once

#include "app/AppPreferences.h"
#include "display/effects/EffectLibrary.h"
#include "display/effects/EffectSettings.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vidmira {

// Which effect is drawn and with which values: the selection, the preset, the user's own
// values, imports into the effects folder and the lock-guarded snapshot the renderer
// copies once per frame. Each setter publishes, writes the setting to AppPreferences and
// rebuilds the snapshot; nothing compares the new value with the old. Main thread only,
// except effectSettings(), which any thread may call.
class EffectSelection : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool effectsEnabled READ effectsEnabled WRITE setEffectsEnabled NOTIFY effectsEnabledChanged)
    Q_PROPERTY(QString selectedEffectID READ selectedEffectID WRITE setSelectedEffectID NOTIFY selectedEffectIDChanged)
    Q_PROPERTY(std::optional<QString> selectedPresetName READ selectedPresetName WRITE setSelectedPresetName NOTIFY selectedPresetNameChanged)
    Q_PROPERTY(vidmira::EffectValues effectValues READ effectValues WRITE setEffectValues NOTIFY effectValuesChanged)
    Q_PROPERTY(QUuid effectCatalogToken READ effectCatalogToken NOTIFY effectCatalogTokenChanged)

public:
    // Checks a package before it is imported: nothing when it compiles, else the reason.
    using Validator = std::function<std::optional<QString>(const VideoEffect&)>;
    // The renderer's stored compile error for an effect id, if a renderer exists.
    using CompileErrorLookup = std::function<std::optional<QString>(const QString& id)>;
    // Shows a folder in the file manager.
    using FolderRevealer = std::function<void(const QString& folder)>;

    // Makes, seeds and loads the library in effectsDirectory and reads the settings; the
    // snapshot stays disabled until the first refreshEffectSnapshot().
    EffectSelection(AppPreferences& preferences, QString effectsDirectory, Validator validator,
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

    std::optional<QString> currentEffectCompileError() const;

    // Stores a package file in the effects folder, reloads the catalogue and selects the
    // effect. Nothing on success, else the text for the user; a failure changes nothing.
    std::optional<QString> importEffect(const QString& filePath);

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

private:
    AppPreferences& preferences_;
    std::unique_ptr<EffectLibrary> library_;
    Validator validator_;
    CompileErrorLookup compileErrorLookup_;
    FolderRevealer folderRevealer_;

    mutable std::mutex effectSettingsLock_;
    EffectSettings effectSettingsSnapshot_;

    bool effectsEnabled_ = false;
    QString selectedEffectID_;
    std::optional<QString> selectedPresetName_;
    EffectValues effectValues_;
    QUuid effectCatalogToken_;
};

} // namespace vidmira
