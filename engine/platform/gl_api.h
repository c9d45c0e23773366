#pragma once

// The GL entry points. On desktop libepoxy loads them (OpenGL 3.3 core or
// OpenGL ES 3.0); in a browser they are WebGL 2 calls, which are OpenGL ES
// 3.0 as emscripten's header declares them; a phone links libGLESv3.

#if defined(__EMSCRIPTEN__) || defined(__ANDROID__)
#include <GLES3/gl3.h>
// OpenGL ES has only the float form; the renderer calls it on ES contexts,
// and this keeps the desktop-only form compiling.
inline void glClearDepth(double depth) { glClearDepthf(static_cast<float>(depth)); }
#else
#include <epoxy/gl.h>
#endif
