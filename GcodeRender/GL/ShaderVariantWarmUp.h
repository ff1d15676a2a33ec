#pragma once

#include <QOpenGLFunctions_3_3_Core>

namespace stratavue {

class SceneRenderer;

// Draws a small scene once through every pass a view draws with `renderer` (the moving picture and its
// scale-up, the picture at rest multisampled and resolved at a tile's edges, the staged one, the shadow
// map; opaque, unlit, two-sided and transparent items) and reads it back, with the renderer's context
// current; the renderer then holds none of its meshes and is not interactive. A driver compiles the
// program variant of each such state at its first draw in a context (a software renderer takes about
// half a second for them all): drawn on a worker before the context is handed to the thread that draws,
// they are ready when its first picture needs them. Throws GLRenderError where the renderer cannot draw.
void drawEveryPassOnce(QOpenGLFunctions_3_3_Core& gl, SceneRenderer& renderer);

} // namespace stratavue
