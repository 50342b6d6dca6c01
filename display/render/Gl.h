#pragma once

// The render core calls GL 3.3 core functions directly; the dispatch library routes each
// call to whichever context is current on the calling thread (EGL in tests, the
// application's context in the window), so the same passes run in both.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
