#pragma once

#include "effects/VideoEffect.h"

#include <QList>
#include <QString>

#include <string>

namespace vidmira {

class PreferencesStore;

// The catalogue of effects on offer: the built-in effects in their fixed order, then the
// packages of the effects folder by name. Main thread only; the renderer sees an effect
// only as a copy in the effect settings snapshot.
class EffectLibrary {
public:
    // Seeds the folder once (the flag lives in defaults), then loads it.
    EffectLibrary(QString effectsDirectory, PreferencesStore& defaults);

    // "<home>/.local/share/Vidmira/Effects", with the home folder of platform/paths;
    // empty when no home folder is known. Reading it creates nothing.
    static QString effectsDirectory();
    static QString effectsDirectory(const std::string& home);

    const QString& directory() const { return directory_; }
    const QList<VideoEffect>& effects() const { return effects_; }

    // The first effect of the catalogue with that id, or nullptr. The pointer is valid
    // until the next reload.
    const VideoEffect* effect(const QString& id) const;

    // Builds the catalogue anew: the built-ins, then every folder package whose id is not
    // a built-in's (two packages with the same id are both listed).
    void reload();

    // On the first run (the "effectsSeeded.v3" flag not set) writes one package for each
    // built-in effect and the example; a file already there is never rewritten. Failures
    // are ignored and the flag is set all the same; without a folder nothing happens.
    void seedExamplesIfNeeded();

    // The decoded packages of a folder, by name in file-browser order; files that are not
    // valid packages are skipped with a log line.
    static QList<VideoEffect> loadImportedEffects(const QString& directory);

    static bool isBuiltInID(const QString& id);

private:
    QString directory_;
    PreferencesStore& defaults_;
    QList<VideoEffect> effects_;
};

} // namespace vidmira
