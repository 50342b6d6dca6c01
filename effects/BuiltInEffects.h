#pragma once

#include "effects/VideoEffect.h"

#include <QList>
#include <QString>

namespace vidmira {

// The eleven effects that ship with the application, in catalogue order, each built in.
const QList<VideoEffect>& allBuiltInEffects();

// The porting template: not built in; it reaches the catalogue only through the package
// that seeding writes.
const VideoEffect& rollingScanlinesExample();

// The GLSL text held in the application for a shipped effect id, empty for another id.
QString builtInEffectSource(const QString& id);

} // namespace vidmira
