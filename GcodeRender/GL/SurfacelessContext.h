#pragma once

class QOpenGLContext;
class QSurfaceFormat;

namespace stratavue {

// Gives `context` an OpenGL context on Mesa's surfaceless EGL platform, for machines without a
// window system (a server, a script run over SSH): it draws only into frame buffer objects, so
// any surface of the application may be made current with it. For a context whose window system
// could not make one. Returns false, leaving the context as it was, when EGL offers no such
// platform or no context of that format. GUI thread.
bool adoptSurfacelessContext(QOpenGLContext& context, const QSurfaceFormat& format);

} // namespace stratavue
