#include "GcodeRender/GL/OpenGLThreads.h"

#include <QOpenGLContext>

#include <atomic>
#include <mutex>

namespace stratavue {

namespace {

std::atomic<bool> refusedForTesting{false};

// The platform's answer, asked once. Asking sets up a context of its own and so loads the driver, a
// tenth of a second or more: the first to ask may be a worker, and the others wait for its answer
// rather than ask at the same time (the window system keeps its own record of it unguarded).
bool platformAllowsThreadedOpenGL()
{
    static std::once_flag asked;
    static bool allowed = false;
    std::call_once(asked, [] { allowed = QOpenGLContext::supportsThreadedOpenGL(); });
    return allowed;
}

} // namespace

bool openGLOffTheGuiThread()
{
    return !refusedForTesting.load(std::memory_order_relaxed) && platformAllowsThreadedOpenGL();
}

void refuseOpenGLOffTheGuiThreadForTesting(bool refused)
{
    refusedForTesting.store(refused, std::memory_order_relaxed);
}

} // namespace stratavue
