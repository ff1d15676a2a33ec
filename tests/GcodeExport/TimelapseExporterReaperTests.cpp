#include "GcodeExport/TimelapseExporterReaper.h"

#include "tests/support/TestApplication.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstddef>
#include <thread>

namespace stratavue {
namespace {

// While it lives, no thread can be made in this process: each new thread would ask for a stack far
// larger than any address space.
class NoThreadCanBeMade {
public:
    NoThreadCanBeMade()
    {
        pthread_getattr_default_np(&before_);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, std::size_t(1) << 52);
        made_ = pthread_setattr_default_np(&huge) == 0;
        pthread_attr_destroy(&huge);
    }
    NoThreadCanBeMade(const NoThreadCanBeMade&) = delete;
    NoThreadCanBeMade& operator=(const NoThreadCanBeMade&) = delete;
    ~NoThreadCanBeMade()
    {
        pthread_setattr_default_np(&before_);
        pthread_attr_destroy(&before_);
    }

    // Whether a thread is really refused here.
    bool refusesThreads() const
    {
        if (!made_)
            return false;
        try {
            std::thread([] {}).join();
            return false;
        } catch (const std::system_error&) {
            return true;
        }
    }

private:
    pthread_attr_t before_{};
    bool made_ = false;
};

// A stopped export is handed over from an exporter's destructor: where no thread can be made for it,
// it is joined and finished at once, and nothing is thrown.
TEST(TimelapseExporterReaper, AnExportHandedOverWhenNoThreadCanBeMadeIsJoinedInPlace)
{
    test::ensureApplication();
    struct Case {
        const char* name;
        void (*handOver)(TimelapseExporterReaper& reaper, std::function<void()> join, std::function<void()> finish);
    };
    const Case cases[] = {
        {"to a reaper", [](TimelapseExporterReaper& reaper, std::function<void()> join,
                           std::function<void()> finish) { reaper.adopt(std::move(join), std::move(finish)); }},
        {"to the application's reaper",
         [](TimelapseExporterReaper&, std::function<void()> join, std::function<void()> finish) {
             TimelapseExporterReaper::adoptForApplication(std::move(join), std::move(finish));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelapseExporterReaper::ofApplication();
        TimelapseExporterReaper reaper;
        int joins = 0;
        int finishes = 0;
        {
            const NoThreadCanBeMade noThreads;
            if (!noThreads.refusesThreads())
                GTEST_SKIP() << "this system makes a thread even with an impossible stack";
            EXPECT_NO_THROW(c.handOver(
                reaper, [&] { ++joins; }, [&] { ++finishes; }));
            EXPECT_EQ(joins, 1);
            EXPECT_EQ(finishes, 1);
        }
        EXPECT_EQ(reaper.held(), 0u);
        EXPECT_EQ(TimelapseExporterReaper::ofApplication().held(), 0u);
        reaper.joinAll();
        TimelapseExporterReaper::ofApplication().joinAll();
        EXPECT_EQ(joins, 1);
        EXPECT_EQ(finishes, 1) << "finished once";
    }
}

} // namespace
} // namespace stratavue
