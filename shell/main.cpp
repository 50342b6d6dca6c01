#include "shell/ApplicationWiring.h"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#endif

int main(int argc, char** argv)
{
#if defined(__SANITIZE_ADDRESS__)
    // Mesa unloads its software GL driver when the X connection closes; the bytes the driver
    // keeps for the life of the process would then be reported at exit as leaks of unnamed
    // code. Kept loaded, they stay reachable through it (sanitizer builds only).
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
#endif
    return vidmira::runApplication(argc, argv);
}
