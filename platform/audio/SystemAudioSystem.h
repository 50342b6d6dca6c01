#pragma once

#include "platform/audio/AudioSystem.h"

namespace vidmira::platform {

// The machine's sound server (PulseAudio, or PipeWire's server for its clients). Defined
// by the PulseAudio layer; the application's capture controller is made with it.
AudioSystemPtr makeSystemAudioSystem();

} // namespace vidmira::platform
