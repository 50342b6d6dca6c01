#pragma once

#include <dlfcn.h>

namespace vidmira::testing {

// Mesa unloads its software GL driver when the X connection closes, and the few bytes
// the driver keeps for the life of the process are then reported by the leak checker as
// leaks of unnamed code. Kept loaded, they stay reachable through it. Call before the
// application object is made; does nothing where the driver is not installed.
inline void keepGlDriverLoaded()
{
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
}

} // namespace vidmira::testing
