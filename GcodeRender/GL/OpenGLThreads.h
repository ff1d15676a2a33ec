#pragma once

namespace stratavue {

// Whether OpenGL may be used on a thread other than the GUI thread: the platform's word
// (QOpenGLContext::supportsThreadedOpenGL; some drivers of some window systems say no), unless a
// test made it say no. Where it is false, whatever draws does so on the GUI thread. Any thread,
// once the QGuiApplication exists.
bool openGLOffTheGuiThread();

// For tests: answer false whatever the platform says (true), or as the platform says (false).
void refuseOpenGLOffTheGuiThreadForTesting(bool refused);

} // namespace stratavue
