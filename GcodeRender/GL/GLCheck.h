#pragma once

#include <QOpenGLFunctions_3_3_Core>

#include <cstddef>

namespace stratavue {

// Reads and logs every pending OpenGL error after the call named `what`; returns how many there were.
std::size_t drainGLErrors(QOpenGLFunctions_3_3_Core& gl, const char* what);

// The current context's OpenGL 3.3 core functions, or null when the context offers none.
QOpenGLFunctions_3_3_Core* currentGL33();

} // namespace stratavue

// Checks for OpenGL errors after a call in debug builds, adding their number to `counter`.
#ifdef NDEBUG
#define STRATAVUE_GL_CHECK(gl, what, counter) ((void)(counter))
#else
#define STRATAVUE_GL_CHECK(gl, what, counter) ((counter) += ::stratavue::drainGLErrors((gl), (what)))
#endif
