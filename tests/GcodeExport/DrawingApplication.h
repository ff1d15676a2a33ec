#pragma once

namespace stratavue::test {

// The test program's application for tests that draw with OpenGL: through the display's GLX under
// a (virtual) X server, as the application draws, on the offscreen platform without one. It lives
// until the process exits, since the OpenGL driver must not be unloaded while its threads end.
void ensureDrawingApplication();

} // namespace stratavue::test
