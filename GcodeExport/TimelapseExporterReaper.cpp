#include "GcodeExport/TimelapseExporterReaper.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <exception>
#include <utility>

namespace stratavue {

namespace {

TimelapseExporterReaper* reaperOf(const QObject& application)
{
    for (QObject* child : application.children())
        if (auto* reaper = dynamic_cast<TimelapseExporterReaper*>(child))
            return reaper;
    return nullptr;
}

// Run by the application's destructor before it tears anything down: the threads of the stopped exports post to
// the GUI thread and hold OpenGL contexts of the platform's.
void joinTheApplicationsReaper()
{
    if (const QCoreApplication* application = QCoreApplication::instance())
        delete reaperOf(*application);
}

} // namespace

TimelapseExporterReaper::TimelapseExporterReaper(QObject* parent) : QObject(parent) {}

TimelapseExporterReaper::~TimelapseExporterReaper() { joinAll(); }

TimelapseExporterReaper& TimelapseExporterReaper::ofApplication()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (TimelapseExporterReaper* reaper = reaperOf(*application))
        return *reaper;
    qAddPostRoutine(&joinTheApplicationsReaper);
    return *new TimelapseExporterReaper(application);
}

void TimelapseExporterReaper::adoptForApplication(std::function<void()> join, std::function<void()> finish)
{
    if (QCoreApplication::instance() == nullptr) {
        join();
        finish();
        return;
    }
    ofApplication().adopt(std::move(join), std::move(finish));
}

void TimelapseExporterReaper::adopt(std::function<void()> join, std::function<void()> finish)
{
    forgetJoinedThreads();
    // Shared with the joining thread, and still here if that thread cannot be made.
    auto handed = std::make_shared<Handed>(Handed{std::move(join), std::move(finish)});
    auto joined = std::make_shared<std::atomic<bool>>(false);
    std::jthread thread;
    try {
        joining_.reserve(joining_.size() + 1);
        thread = std::jthread([this, joined, handed] {
            handed->join();
            {
                const std::lock_guard lock(mutex_);
                joined_.push_back(std::move(handed->finish));
            }
            joined->store(true, std::memory_order_release);
            // This object outlives the thread: its destructor joins it.
            QMetaObject::invokeMethod(
                this, [this] { finishJoined(); }, Qt::QueuedConnection);
        });
    } catch (const std::exception&) {
        // No thread to be had (the system's limit on threads, or no room for a stack): the export
        // is joined here, and the GUI thread waits for it, rather than the caller (an exporter's
        // destructor) failing.
        handed->join();
        handed->finish();
        return;
    }
    ++held_;
    joining_.push_back(Joining{std::move(thread), std::move(joined)});
}

void TimelapseExporterReaper::joinAll()
{
    while (!joining_.empty()) {
        for (Joining& joining : joining_)
            joining.thread.join();
        joining_.clear();
        finishJoined(); // which may hand over more
    }
}

void TimelapseExporterReaper::finishJoined()
{
    std::vector<std::function<void()>> finishes;
    {
        const std::lock_guard lock(mutex_);
        finishes.swap(joined_);
    }
    for (std::function<void()>& finish : finishes) {
        finish();
        --held_;
    }
    forgetJoinedThreads();
}

// A thread marked joined has only its queued call left to make: joining it waits for no export.
void TimelapseExporterReaper::forgetJoinedThreads()
{
    std::erase_if(joining_, [](const Joining& joining) { return joining.joined->load(std::memory_order_acquire); });
}

} // namespace stratavue
