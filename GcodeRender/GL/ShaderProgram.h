#pragma once

#include "GcodeRender/GL/GLObject.h"

#include <QOpenGLFunctions_3_3_Core>

namespace stratavue {

// Compiles and links a vertex and a fragment shader into a program; throws GLRenderError
// (shaderFailed, with the driver's log after `name`) and leaks nothing on failure.
// Needs the context current on the calling thread.
GLProgram buildShaderProgram(QOpenGLFunctions_3_3_Core& gl, const char* vertexSource, const char* fragmentSource,
                             const char* name);

} // namespace stratavue
