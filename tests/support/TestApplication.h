#pragma once

#include <chrono>
#include <functional>

namespace stratavue::test {

// The one QApplication of the test program, made on first use: on the offscreen platform unless
// QT_QPA_PLATFORM names another. It is deleted after the last test, while what it uses still exists.
void ensureApplication();

// The same, left alive until the process exits: for programs that draw with OpenGL, whose driver
// must not be unloaded while its own threads are ending.
void ensureApplicationUntilExit();

// Runs the event loop until the condition holds or the time is up; returns the condition.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Runs the event loop for that long: the queued calls already posted, and those they post.
void settle(std::chrono::milliseconds duration = std::chrono::milliseconds(50));

} // namespace stratavue::test
