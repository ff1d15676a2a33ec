#pragma once

namespace stratavue {

// Qt's painter shares large fills out to the threads of the global thread pool and waits for them;
// a pool thread that cannot be made under a tight address-space limit would leave it waiting for
// ever. Called once before the reading, while room is plenty, this makes the pool's one thread
// (with a small stack, the time limits' signals held back, never expiring), so that the drawing
// reuses it and never makes another. Returns once the thread has run. GUI thread, once a
// QGuiApplication exists.
void makeImageThreadsAhead();

} // namespace stratavue
