#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace stratavue {

// Ends the exports that were stopped without the GUI thread waiting for them. A stopped export may
// still be drawing a frame of a big print, then frees its context and its scene: seconds that the
// window must not wait. Each export handed over is joined on a thread of its own, then finished on the
// GUI thread (what the GUI thread made, such as an off-screen surface, is freed where it was made and
// only once no thread uses it). Nothing is detached: the application's reaper joins what it still
// holds before the application object is destroyed, and so does any reaper that is deleted.
// GUI thread only, apart from the work it runs.
class TimelapseExporterReaper : public QObject {
public:
    explicit TimelapseExporterReaper(QObject* parent = nullptr);
    TimelapseExporterReaper(const TimelapseExporterReaper&) = delete;
    TimelapseExporterReaper& operator=(const TimelapseExporterReaper&) = delete;
    // Waits for every export still held and finishes it.
    ~TimelapseExporterReaper() override;

    // The running application's: made on first use as a child of the QCoreApplication, and deleted
    // (so joined) when that application is destroyed, before anything of Qt is torn down.
    static TimelapseExporterReaper& ofApplication();
    // Hands a stopped export to the application's reaper; without an application (its end is past),
    // joins and finishes it here.
    static void adoptForApplication(std::function<void()> join, std::function<void()> finish);

    // Takes a stopped export: join runs on a new thread (it waits for the export's threads and does
    // the rest of its work that needs no GUI thread), then finish runs on the GUI thread in a later
    // turn of its event loop, or within joinAll(). finish is called exactly once. Where no thread can
    // be made, both run here before it returns. Never throws what making the thread throws.
    void adopt(std::function<void()> join, std::function<void()> finish);

    // Waits for every export handed over so far and finishes each: the end of the application, and
    // tests. Never from inside a handler of an export.
    void joinAll();

    // Exports handed over and not yet finished.
    std::size_t held() const { return held_; }

private:
    struct Handed {
        std::function<void()> join;
        std::function<void()> finish;
    };
    struct Joining {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> joined;
    };

    void finishJoined();
    void forgetJoinedThreads();

    std::vector<Joining> joining_;
    std::size_t held_ = 0;
    std::mutex mutex_;
    std::vector<std::function<void()>> joined_; // the finishes of exports whose threads ended, under mutex_
};

} // namespace stratavue
