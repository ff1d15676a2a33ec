#pragma once

#include <QSurfaceFormat>

namespace stratavue {

// What every context and surface the renderer draws with asks for: desktop OpenGL 3.3, core
// profile, a 24-bit depth buffer.
QSurfaceFormat coreSurfaceFormat();

} // namespace stratavue
