#pragma once

#include <QString>

namespace vidmira {

// The compiler text for a package written in Metal Shading Language, which cannot be
// compiled here.
QString metalSourceMessage();

// True when the source, outside its comments, uses a construct that only Metal Shading
// Language has: metal_stdlib, "using namespace metal", [[stage_in]], [[buffer( or texture2d<.
bool looksLikeMetalSource(const QString& source);

} // namespace vidmira
