#include "StratavueQuickLook/ImageThreads.h"

#include "StratavueQuickLook/ProcessLimits.h"

#include <QSemaphore>
#include <QThreadPool>

#include <csignal>
#include <memory>
#include <pthread.h>

namespace stratavue {

namespace {

// Ample for the painter's span functions, whose buffers are a few kilobytes.
constexpr unsigned poolThreadStack = 1u << 20;

} // namespace

void makeImageThreadsAhead()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(1);
    pool->setExpiryTimeout(-1);
    pool->setStackSize(poolThreadStack);
    // The new thread takes this mask: the time limits then always ring on this thread, which holds
    // them back only while its output is written.
    sigset_t previous;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &previous);
    ProcessLimits::holdTimeLimits();
    // Shared: the pool thread may still be inside release() when this thread wakes.
    const auto ran = std::make_shared<QSemaphore>();
    pool->start([ran] { ran->release(); });
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // Were the thread not made, the wall-clock limit ends the program here with its line.
    ran->acquire();
}

} // namespace stratavue
