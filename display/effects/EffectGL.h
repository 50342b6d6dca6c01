#pragma once

// The GL 3.3 core entry points, called directly: GLVND's libOpenGL dispatches them to
// whichever context is current, an EGL one in tests as well as Qt's in the application.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
