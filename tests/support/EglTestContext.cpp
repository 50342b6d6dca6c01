#include "tests/support/EglTestContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace vidmira::testing {

std::unique_ptr<EglTestContext> EglTestContext::create(std::string* error)
{
    auto fail = [error](const char* reason) -> std::unique_ptr<EglTestContext> {
        if (error)
            *error = reason;
        return nullptr;
    };
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
        return fail("eglGetPlatformDisplayEXT is missing");
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
        return fail("no surfaceless EGL display");
    EGLint major = 0;
    EGLint minor = 0;
    if (eglInitialize(display, &major, &minor) != EGL_TRUE)
        return fail("eglInitialize failed");
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE)
        return fail("desktop GL is not available through EGL");
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 3,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT)
        return fail("no GL 3.3 core context");
    std::unique_ptr<EglTestContext> result(new EglTestContext());
    result->display_ = display;
    result->context_ = context;
    return result;
}

EglTestContext::~EglTestContext()
{
    if (context_ != nullptr)
        eglDestroyContext(display_, context_);
}

bool EglTestContext::makeCurrent()
{
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

void EglTestContext::doneCurrent()
{
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

} // namespace vidmira::testing
