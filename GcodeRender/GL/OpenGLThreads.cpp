#include "GcodeRender/GL/OpenGLThreads.h"

#include <QOpenGLContext>

#include <atomic>

namespace stratavue {

namespace {

std::atomic<bool> refusedForTesting{false};

} // namespace

bool openGLOffTheGuiThread()
{
    return !refusedForTesting.load(std::memory_order_relaxed) && QOpenGLContext::supportsThreadedOpenGL();
}

void refuseOpenGLOffTheGuiThreadForTesting(bool refused)
{
    refusedForTesting.store(refused, std::memory_order_relaxed);
}

} // namespace stratavue
