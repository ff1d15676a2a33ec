/*
 * Drives a DocumentViewModel through loads and checks its phase, counters, signals and the calls
 * it makes on its scene. Most tests swap the model's stream for a list of steps that a loading
 * thread plays back, while a recording scene notes what reaches it; the later ones run the real
 * loader on text and fixture files. Values travel from the loading thread to the test thread
 * through a queue, so a test waits or settles before it looks at results. Promises and gates hold
 * the loading thread at a known point where a test has to cancel, reload or destroy the model
 * mid-load.
 */
#include "DocumentTestSupport.h"
#include "RecordingScene.h"

#include "GcodeCore/Cancelled.h"
#include "GcodeRender/SceneError.h"
#include "Stratavue/Model/DocumentViewModel.h"
#include "Stratavue/Model/PrintJobSceneAdapter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>

namespace stratavue {
namespace {

using test::RecordingScene;
using Phase = DocumentViewModel::Phase;

// One step of a scripted stream: an element to report, an error to throw, or an action run on
// the loading thread (waiting on a gate, say).
struct Step {
    // The helpers below fill exactly one of the three members. scripted() looks at action, then
    // error, then element, so a step with both an error and an element would throw before
    // reporting.
    std::optional<ParseProgress> element;
    std::exception_ptr error;
    std::function<void(std::stop_token)> action;
};

Step header(PrintHeader value = {})
{
    return {ParseProgress{ParseProgress::HeaderReady{std::move(value)}}, nullptr, {}};
}
// The segment number is the count so far, not the count since the last reading: a single reading
// of 3 leaves the model at 3.
Step reading(std::int64_t bytesRead, std::int64_t totalBytes, std::int64_t segments)
{
    return {ParseProgress{ParseProgress::Reading{bytesRead, totalBytes, segments}}, nullptr, {}};
}
Step layer(const Layer& value) { return {ParseProgress{ParseProgress::LayerCompleted{value}}, nullptr, {}}; }
Step finished(std::shared_ptr<const PrintJob> job)
{
    return {ParseProgress{ParseProgress::Finished{std::move(job)}}, nullptr, {}};
}
// The exception keeps its concrete type, so after the rethrow in scripted() a handler for
// ParseError or Cancelled still matches it.
template <class Error>
Step failure(Error error)
{
    return {std::nullopt, std::make_exception_ptr(std::move(error)), {}};
}
// The action gets the load's own stop token. One that blocks must wait with that token, or
// stopping the load would hang on it.
Step action(std::function<void(std::stop_token)> run) { return {std::nullopt, nullptr, std::move(run)}; }

// The steps are moved into the returned function, so it does not depend on the caller's vector.
// Calling it again replays them from the start; the bytes and the path are ignored.
DocumentViewModel::StreamSource scripted(std::vector<Step> steps)
{
    return [steps = std::move(steps)](const SharedBytes&, const std::filesystem::path&,
                                      const ProgressCallback& onProgress, std::stop_token stop) {
        for (const Step& step : steps) {
            // Checked before each step, so a stop takes effect at the next step even if the
            // current one ignores the token. An action woken by a stop simply returns, and the
            // throw happens here when another step follows.
            if (stop.stop_requested())
                throw Cancelled();
            if (step.action)
                step.action(stop);
            if (step.error)
                std::rethrow_exception(step.error);
            if (step.element)
                onProgress(*step.element);
        }
    };
}

// Counts every change signal of a model.
struct Notifications {
    // Counting begins at construction: built before load() it includes the signals of the load's
    // own reset, built afterwards it sees just what follows.
    int phase = 0, header = 0, job = 0, readFraction = 0, segmentCount = 0, layerCount = 0, format = 0;

    // The slots capture this, so the object has to stay at its address while the model can still
    // emit. With no receiver object given, they run directly in the emitting thread.
    explicit Notifications(DocumentViewModel& model)
    {
        QObject::connect(&model, &DocumentViewModel::phaseChanged, [this] { ++phase; });
        QObject::connect(&model, &DocumentViewModel::headerChanged, [this] { ++header; });
        QObject::connect(&model, &DocumentViewModel::jobChanged, [this] { ++job; });
        QObject::connect(&model, &DocumentViewModel::readFractionChanged, [this] { ++readFraction; });
        QObject::connect(&model, &DocumentViewModel::segmentCountChanged, [this] { ++segmentCount; });
        QObject::connect(&model, &DocumentViewModel::layerCountChanged, [this] { ++layerCount; });
        QObject::connect(&model, &DocumentViewModel::formatChanged, [this] { ++format; });
    }
};

// A gate the loading thread waits at until the test opens it (or the load is stopped).
class Gate {
public:
    void open()
    {
        // The flag changes under the mutex so that a waiter cannot test it, miss the change and
        // then sleep through the notification. It is not set back, so a later wait() returns at
        // once.
        const std::lock_guard lock(mutex_);
        open_ = true;
        condition_.notify_all();
    }
    // Returns when the gate opens or when a stop is requested, without saying which. A caller that
    // must end on a stop has to throw or check the token itself.
    void wait(std::stop_token stop)
    {
        std::unique_lock lock(mutex_);
        condition_.wait(lock, stop, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    // The plain condition_variable has no wait that takes a stop_token, which is why the _any
    // variant is used.
    std::condition_variable_any condition_;
    bool open_ = false;
};

// The model owns the scene and the fixture keeps a raw pointer for inspection, so that pointer is
// valid no longer than the model.
struct Fixture {
    RecordingScene* scene = nullptr;
    std::unique_ptr<DocumentViewModel> model;

    explicit Fixture(DocumentViewModel::StreamSource source)
    {
        auto owned = std::make_unique<RecordingScene>();
        // Taken before the move below, which leaves owned empty.
        scene = owned.get();
        model = std::make_unique<DocumentViewModel>(std::move(owned), std::move(source));
    }
};

const PrintHeader petgHeader{
    SlicerInfo{SlicerInfo::Flavor::prusaSlicer, "PrusaSlicer", "2.5.0"}, "MK3S", FilamentInfo{}, 0.2, {}};

// A model that was not asked to load already has the loading phase. The phase alone therefore does
// not tell whether a load is running; isLoading() does.
TEST(DocumentViewModel, StartsLoadingWithNothing)
{
    DocumentViewModel model(std::make_unique<RecordingScene>());
    EXPECT_EQ(model.phase(), Phase::loading());
    EXPECT_FALSE(model.header());
    EXPECT_EQ(model.job(), nullptr);
    EXPECT_FALSE(model.readFraction());
    EXPECT_EQ(model.segmentCount(), 0);
    EXPECT_EQ(model.layerCount(), 0);
    EXPECT_FALSE(model.format());
    EXPECT_FALSE(model.isLoading());
}

// Each case plays its steps through a fresh fixture, waits for the load to end, then compares the
// model and the recorded scene calls with the expected values.
TEST(DocumentViewModel, ScriptedStreams)
{
    // The layers have 3 and 4 segments, 7 together. The last reading of the first case says 6, so
    // its final count of 7 cannot have come from a reading.
    const Layer first = test::layerOf(0, 0.2, 3, 10);
    const Layer second = test::layerOf(1, 0.4, 4, 20);
    const auto job = std::make_shared<const PrintJob>(test::jobOf({first, second}));

    // The cases are initialised by position, so a field added or moved here shifts the values in
    // the whole table.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool sceneFailsToAppend = false;
        Phase phase;
        std::optional<double> readFraction;
        std::int64_t segmentCount = 0;
        std::int64_t layerCount = 0;
        // Names of the recorded calls in order. A call that beforeCall refuses by throwing is not
        // among them, which is why the failing scene shows a lone load.
        std::vector<std::string> sceneCalls;
        int headerNotifications = 0;
        bool hasJob = false;
    };
    // The fraction is bytes read over total: 10 of 100 gives 0.1, 150 of 100 gives 1.5, and a
    // total of 0 gives none. A layer is not added on top of a reading that already covers it: a
    // reading of 3 followed by a layer of 3 leaves 3. A layer the scene refuses leaves both counts
    // at 0. The unreadable error carries the file name part.gcode, not the whole path.
    const std::vector<Case> cases = {
        {"a whole stream ends ready with the job's totals",
         {header(petgHeader), reading(50, 100, 2), layer(first), reading(100, 100, 6), layer(second), finished(job)},
         false,
         Phase::ready(),
         1.0,
         7,
         2,
         {"load", "append", "append", "finishLoading"},
         1,
         true},
        {"a reading without a total leaves the fraction unknown",
         {header(), reading(5, 0, 3)},
         false,
         Phase::loading(),
         std::nullopt,
         3,
         0,
         {"load"},
         1,
         false},
        {"the fraction is not clamped",
         {header(), reading(150, 100, 1)},
         false,
         Phase::loading(),
         1.5,
         1,
         0,
         {"load"},
         1,
         false},
        {"equal headers notify once and load the scene twice",
         {header(petgHeader), header(petgHeader)},
         false,
         Phase::loading(),
         std::nullopt,
         0,
         0,
         {"load", "load"},
         1,
         false},
        {"a parse error keeps what the load reached",
         {header(petgHeader), reading(10, 100, 3), layer(first), failure(ParseError::emptyFile())},
         false,
         Phase::failed(ParseError::emptyFile()),
         0.1,
         3,
         1,
         {"load", "append"},
         1,
         false},
        {"a scene that cannot build a layer fails as unreadable",
         {header(), layer(first), layer(second), finished(job)},
         true,
         Phase::failed(ParseError::unreadable("part.gcode")),
         std::nullopt,
         0,
         0,
         {"load"},
         1,
         false},
        {"any other error fails as unreadable",
         {header(), failure(std::runtime_error("disk"))},
         false,
         Phase::failed(ParseError::unreadable("part.gcode")),
         std::nullopt,
         0,
         0,
         {"load"},
         1,
         false},
        {"a cancellation of the stream changes nothing",
         {header(), reading(1, 2, 0), failure(Cancelled())},
         false,
         Phase::loading(),
         0.5,
         0,
         0,
         {"load"},
         1,
         false},
        {"completed layers count their segments when no reading reports them",
         {header(), layer(first), layer(second)},
         false,
         Phase::loading(),
         std::nullopt,
         7,
         2,
         {"load", "append", "append"},
         1,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture(scripted(c.steps));
        // Installed before load(), so the first append already throws and the second layer is not
        // reached.
        if (c.sceneFailsToAppend)
            fixture.scene->beforeCall = [](const std::string& name) {
                if (name == "append")
                    throw SceneError(SceneError::Code::meshTooLarge);
            };
        // Connected before load(), yet one header notification is expected: clearing a header that
        // is already empty adds none.
        Notifications notifications(*fixture.model);
        fixture.model->load(test::bytesOf("G1 X1\n"), "/prints/part.gcode");
        // Waits on isLoading() and not on the phase, because several cases end with the phase
        // still at loading.
        ASSERT_TRUE(test::waitUntil([&] { return !fixture.model->isLoading(); }));
        // Gives late values and signals a chance to arrive, so a surplus call or notification
        // would show in the checks below.
        test::settle();
        EXPECT_EQ(fixture.model->phase(), c.phase);
        EXPECT_EQ(fixture.model->readFraction(), c.readFraction);
        EXPECT_EQ(fixture.model->segmentCount(), c.segmentCount);
        EXPECT_EQ(fixture.model->layerCount(), c.layerCount);
        EXPECT_EQ(fixture.scene->names(), c.sceneCalls);
        EXPECT_EQ(notifications.header, c.headerNotifications);
        EXPECT_EQ(fixture.model->job() != nullptr, c.hasJob);
        // The scripted stream reports no format, so the model must have worked it out from the
        // file it was handed.
        EXPECT_EQ(fixture.model->format(), PrintJobLoader::Format::gcode);
        EXPECT_FALSE(fixture.model->isLoading());
    }
}

TEST(DocumentViewModel, FinishedNotifiesTheJobBeforeTheSceneCompletes)
{
    const auto job = std::make_shared<const PrintJob>(test::jobOf({test::layerOf(0, 0.2, 2)}));
    Fixture fixture(scripted({header(), layer(job->layers[0]), finished(job)}));
    // Overwritten at each jobChanged, so the signal of the finished job has the last word over the
    // one from the reset. The absence of finishLoading in this list is what proves the order.
    std::vector<std::string> sceneCallsAtJob;
    QObject::connect(fixture.model.get(), &DocumentViewModel::jobChanged,
                     [&] { sceneCallsAtJob = fixture.scene->names(); });
    Notifications notifications(*fixture.model);
    fixture.model->load(test::bytesOf(""), "part.gcode");
    ASSERT_TRUE(test::waitUntil([&] { return fixture.model->phase() == Phase::ready(); }));
    EXPECT_EQ(sceneCallsAtJob, (std::vector<std::string>{"load", "append"}));
    EXPECT_EQ(notifications.job, 2); // the reset's write, then the job
    EXPECT_EQ(fixture.model->job(), job);
    // The scene's layers are the stream's: the same segment memory as the job's.
    ASSERT_EQ(fixture.scene->layers.size(), 1u);
    EXPECT_TRUE(fixture.scene->layers[0].segments.sharesStorageWith(job->layers[0].segments));
}

TEST(DocumentViewModel, ReloadMidLoadShowsOnlyTheNewFile)
{
    Gate gate;
    // Fulfilled once the old load has reported its header and layer, so the reload starts with
    // both already on their way.
    std::promise<void> reachedGate;
    // The old layer has 9 segments and the new one 2, so a final count of 2 shows that nothing of
    // the old load was added.
    const auto oldJob = std::make_shared<const PrintJob>(test::jobOf({test::layerOf(0, 0.2, 9)}, "old.gcode"));
    const auto newJob = std::make_shared<const PrintJob>(test::jobOf({test::layerOf(0, 0.3, 2)}, "new.gcode"));
    const PrintHeader oldHeader{SlicerInfo{SlicerInfo::Flavor::unknown, "Old", std::nullopt}, {}, {}, 0.1, {}};
    const PrintHeader newHeader{SlicerInfo{SlicerInfo::Flavor::unknown, "New", std::nullopt}, {}, {}, 0.3, {}};
    int loads = 0;
    // One source serves both loads and chooses the script by path. It refers to the locals above,
    // which are declared before the fixture and so outlive the model and its thread.
    auto source = [&](const SharedBytes& data, const std::filesystem::path& url, const ProgressCallback& onProgress,
                      std::stop_token stop) {
        if (url == "old.gcode") {
            scripted({header(oldHeader), layer(oldJob->layers[0]), action([&](std::stop_token token) {
                          reachedGate.set_value();
                          gate.wait(token);
                      }),
                      reading(1, 1, 9), finished(oldJob)})(data, url, onProgress, stop);
        } else {
            scripted({header(newHeader), layer(newJob->layers[0]), finished(newJob)})(data, url, onProgress, stop);
        }
    };
    Fixture fixture(source);
    // Counts each arrival at ready, so an old job that finished as well would raise loads to 2.
    QObject::connect(fixture.model.get(), &DocumentViewModel::phaseChanged, [&] {
        if (fixture.model->phase() == Phase::ready())
            ++loads;
    });
    fixture.model->load(test::bytesOf("old"), "old.gcode");
    reachedGate.get_future().wait();
    // The old load's header and layer wait in the queue: the reload must drop them unseen.
    fixture.model->load(test::bytesOf("new"), "new.gcode");
    // Lets an old thread that is still at the gate go on, so the checks below also cover values it
    // might send late.
    gate.open();
    ASSERT_TRUE(test::waitUntil([&] { return fixture.model->phase() == Phase::ready(); }));
    test::settle();
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(fixture.model->job(), newJob);
    EXPECT_EQ(fixture.model->header(), newHeader);
    EXPECT_EQ(fixture.model->segmentCount(), 2);
    // A single load call means that the old header did not reach the scene either.
    EXPECT_EQ(fixture.scene->names(), (std::vector<std::string>{"load", "append", "finishLoading"}));
    EXPECT_EQ(fixture.scene->calls[0].header, newHeader);
}

TEST(DocumentViewModel, BufferedValuesOfACancelledLoadNeverArrive)
{
    std::vector<Step> steps{header()};
    std::vector<Layer> layers;
    for (int i = 0; i < 500; ++i)
        layers.push_back(test::layerOf(i, 0.2 * (i + 1), 1));
    for (const Layer& each : layers)
        steps.push_back(layer(each));
    steps.push_back(finished(std::make_shared<const PrintJob>(test::jobOf(layers))));
    // The action that fulfils this promise is the last step, after finished, so by then the script
    // has reported all 500 layers and the job. Waiting on the future does not run the test
    // thread's event loop, which keeps the values queued until cancel().
    std::promise<void> done;
    steps.push_back(action([&](std::stop_token) { done.set_value(); }));
    Fixture fixture(scripted(steps));
    Notifications notifications(*fixture.model);
    fixture.model->load(test::bytesOf(""), "part.gcode");
    done.get_future().wait(); // every value is queued, none handled yet
    fixture.model->cancel();
    test::settle();
    EXPECT_TRUE(fixture.scene->calls.empty());
    // A cancelled load is not a failure: the phase stays where a new load would begin.
    EXPECT_EQ(fixture.model->phase(), Phase::loading());
    EXPECT_EQ(fixture.model->job(), nullptr);
    EXPECT_EQ(notifications.layerCount, 0);
    EXPECT_FALSE(fixture.model->isLoading());
}

TEST(DocumentViewModel, AnObserverMayCancelFromAChangeSignal)
{
    Fixture fixture(scripted({header(petgHeader), layer(test::layerOf(0, 0.2, 1))}));
    // cancel() runs inside the signal, while the model is still handling the header. The model has
    // to notice this when the signal returns, before it passes the header on to the scene.
    QObject::connect(fixture.model.get(), &DocumentViewModel::headerChanged, [&] { fixture.model->cancel(); });
    fixture.model->load(test::bytesOf(""), "part.gcode");
    ASSERT_TRUE(test::waitUntil([&] { return fixture.model->header().has_value(); }));
    test::settle();
    // The header was stored before its signal went out, so cancelling from the signal does not
    // take it back.
    EXPECT_EQ(fixture.model->header(), petgHeader);
    EXPECT_TRUE(fixture.scene->calls.empty()); // neither the header's scene load nor the layer
}

TEST(DocumentViewModel, ResetReturnsToTheStartAndKeepsTheScene)
{
    const auto job = std::make_shared<const PrintJob>(test::jobOf({test::layerOf(0, 0.2, 2)}));
    Fixture fixture(scripted({header(petgHeader), layer(job->layers[0]), finished(job)}));
    fixture.model->load(test::bytesOf(""), "part.gcode");
    ASSERT_TRUE(test::waitUntil([&] { return fixture.model->phase() == Phase::ready(); }));
    // Created after the load has finished, so the counts below belong to the resets and the
    // failures alone.
    Notifications notifications(*fixture.model);
    fixture.model->reset();
    EXPECT_EQ(fixture.model->phase(), Phase::loading());
    EXPECT_FALSE(fixture.model->header());
    EXPECT_EQ(fixture.model->job(), nullptr);
    EXPECT_FALSE(fixture.model->readFraction());
    EXPECT_EQ(fixture.model->segmentCount(), 0);
    EXPECT_EQ(fixture.model->layerCount(), 0);
    EXPECT_FALSE(fixture.model->format());
    EXPECT_EQ(fixture.scene->layerCount(), 1);
    fixture.model->reset();
    EXPECT_EQ(notifications.job, 2); // a job write notifies even when it stays none
    // Ready to loading counts once; the second reset finds the phase already at loading and adds
    // nothing.
    EXPECT_EQ(notifications.phase, 1);

    // Two equal failures raise the phase count from 1 to 3, so the second notifies although the
    // value is the same.
    fixture.model->setFailed(ParseError::unreadable("gone.gcode"));
    fixture.model->setFailed(ParseError::unreadable("gone.gcode"));
    EXPECT_EQ(notifications.phase, 3); // an outside failure always notifies
}

TEST(DocumentViewModel, TheLoadingThreadPreparesLayersForTheScene)
{
    const Layer only = test::layerOf(0, 0.2, 2);
    Fixture fixture(scripted({header(), layer(only)}));
    // Set before load(), so it is in place when the loading thread meets the layer.
    fixture.scene->preparesLayers = true;
    fixture.model->load(test::bytesOf(""), "part.gcode");
    ASSERT_TRUE(test::waitUntil([&] { return fixture.scene->layers.size() == 1; }));
    // The script has no finished step, so the last recorded call is the append of the one layer.
    EXPECT_TRUE(fixture.scene->calls.back().prepared);
}

TEST(DocumentViewModel, DestroyingTheModelStopsAndJoinsItsLoad)
{
    std::promise<void> started;
    auto model = std::make_unique<DocumentViewModel>(
        std::make_unique<RecordingScene>(),
        [&](const SharedBytes&, const std::filesystem::path&, const ProgressCallback&, std::stop_token stop) {
            started.set_value();
            // Nobody opens this gate, so the wait can end only through the stop that the model's
            // destructor requests. Without that request reset() would hang.
            Gate never;
            never.wait(stop);
            throw Cancelled();
        });
    model->load(test::bytesOf(""), "part.gcode");
    EXPECT_TRUE(model->isLoading());
    // Makes sure the destructor meets a load that is really running, not one that has yet to
    // start. The source refers to started, which must therefore outlive the loading thread.
    started.get_future().wait();
    model.reset(); // returns once the loading thread has ended
    test::settle();
}

// The load's stop reaches the real reader: cancelled while the file is read, the reader stops at its
// next progress point, and nothing of the file reaches the model.
TEST(DocumentViewModel, CancellingStopsTheReaderAtItsNextProgressPoint)
{
    std::string text;
    // Three progress intervals of lines: the reader is held at its first reading and still has
    // about two intervals to go, so there is a later progress point at which it can see the stop.
    const int lines = 3 * DocumentViewModel::gcodeConfiguration().progressLineInterval;
    for (int i = 0; i < lines; ++i)
        text += i % 2 == 0 ? "G1 X10 Y5\n" : "G1 X0 Y0\n";
    std::promise<void> firstReading;
    // Both flags are set while the load runs on another thread and read by the test thread, hence
    // the atomics.
    std::atomic<bool> readerCancelled = false;
    std::atomic<bool> readerFinished = false;
    Gate held;
    // The model's real stream, wrapped below instead of replaced, so the test can hold the reader
    // and see how it ends.
    const DocumentViewModel::StreamSource reader = DocumentViewModel::loaderStream();
    Fixture fixture([&](const SharedBytes& data, const std::filesystem::path& url, const ProgressCallback& onProgress,
                        std::stop_token stop) {
        int readings = 0;
        const ProgressCallback holding = [&](const ParseProgress& progress) {
            // Noted before the value is passed on, so a reader that ran to its end is caught even
            // if the model drops the value.
            if (std::holds_alternative<ParseProgress::Finished>(progress.value))
                readerFinished = true;
            onProgress(progress);
            // The counter makes only the first reading stop here. A second set_value() on the same
            // promise would throw.
            if (std::holds_alternative<ParseProgress::Reading>(progress.value) && readings++ == 0) {
                firstReading.set_value();
                held.wait(stop); // until the model stops the load
            }
        };
        try {
            reader(data, url, holding, stop);
        } catch (const Cancelled&) {
            readerCancelled = true;
            // Rethrown so that the model sees the same cancellation as it would without this
            // wrapper.
            throw;
        }
    });
    fixture.model->load(test::bytesOf(text), "/prints/long.gcode");
    firstReading.get_future().wait();
    // This stop both releases the wait in the callback and is what the reader finds when it goes
    // on.
    fixture.model->cancel();
    ASSERT_TRUE(test::waitUntil([&] { return readerCancelled.load(); }));
    test::settle();
    EXPECT_FALSE(readerFinished);
    EXPECT_FALSE(fixture.model->isLoading());
    EXPECT_EQ(fixture.model->phase(), Phase::loading());
    EXPECT_EQ(fixture.model->job(), nullptr);
}

// The real loader on real files, end to end.
TEST(DocumentViewModel, ReadsRealFilesIntoTheScene)
{
    struct Case {
        const char* file;
        PrintJobLoader::Format format;
        std::size_t layers;
    };
    const std::vector<Case> cases = {
        {"cube-prusaslicer-0.2mm.gcode", PrintJobLoader::Format::gcode, 100},
        {"cube20.stl", PrintJobLoader::Format::stl, 100},
        {"cube-plate1.gcode.3mf", PrintJobLoader::Format::threeMF, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto owned = std::make_unique<RecordingScene>();
        // Taken before ownership moves to the model; valid as long as the model below lives.
        RecordingScene& scene = *owned;
        DocumentViewModel model(std::move(owned));
        // Collects the counts signalled before the model is ready, to tell counting during the
        // load from one jump at the end.
        std::vector<std::int64_t> countsBeforeReady;
        QObject::connect(&model, &DocumentViewModel::segmentCountChanged, [&] {
            if (model.phase() != Phase::ready())
                countsBeforeReady.push_back(model.segmentCount());
        });
        const auto path = test::fixturePath(c.file);
        model.load(test::fileBytes(path), path);
        // Checked straight after load() with no waiting: the format has to be known before any
        // value of the stream is handled.
        EXPECT_EQ(model.format(), c.format);
        // Waits for any end of the load, so a failed one shows its phase in the next assertion
        // instead of running into the time limit.
        ASSERT_TRUE(test::waitUntil([&] { return model.phase() != Phase::loading(); }));
        // Must be fatal: the next line dereferences the job, which a load that did not become
        // ready may not have.
        ASSERT_EQ(model.phase(), Phase::ready());
        const auto& job = *model.job();
        EXPECT_EQ(job.layers.size(), c.layers);
        EXPECT_EQ(model.layerCount(), std::int64_t(job.layers.size()));
        EXPECT_EQ(model.segmentCount(), std::int64_t(job.segmentCount()));
        EXPECT_EQ(model.readFraction(), 1.0);
        EXPECT_EQ(job.source, path);
        // Fatal as well, because the loop below indexes both lists with the same i.
        ASSERT_EQ(scene.layers.size(), job.layers.size());
        for (std::size_t i = 0; i < job.layers.size(); ++i)
            ASSERT_TRUE(scene.layers[i].segments.sharesStorageWith(job.layers[i].segments)) << "layer " << i;
        ASSERT_FALSE(countsBeforeReady.empty());
        EXPECT_GT(countsBeforeReady.back(), 0); // sliced models count too while they load
    }
}

// Uses the drawing adapter in place of the recording scene, so layers have to pass through real
// mesh building. All 100 must be built by the time the model is ready.
TEST(DocumentViewModel, GrowsTheDrawnSceneWithMeshesBuiltWhileReading)
{
    auto owned = std::make_unique<PrintJobSceneAdapter>();
    PrintJobSceneAdapter& scene = *owned;
    DocumentViewModel model(std::move(owned));
    const auto path = test::fixturePath("cube-prusaslicer-0.2mm.gcode");
    model.load(test::fileBytes(path), path);
    ASSERT_TRUE(test::waitUntil([&] { return model.phase() == Phase::ready(); }));
    EXPECT_EQ(scene.layerCount(), 100);
    EXPECT_EQ(scene.scene().totalSegments(), model.segmentCount());
    std::size_t built = 0;
    for (const SceneLayer& layer : scene.scene().layers())
        built += layer.built ? 1 : 0;
    EXPECT_EQ(built, 100u);
}

// Here the real loader sees the empty bytes, unlike the scripted tests, whose streams ignore them.
// Its own error must come through unchanged and not be turned into unreadable.
TEST(DocumentViewModel, UnreadableBytesFailWithTheReadersError)
{
    DocumentViewModel model(std::make_unique<RecordingScene>());
    model.load(test::bytesOf(""), "/prints/empty.gcode");
    ASSERT_TRUE(test::waitUntil([&] { return model.phase() != Phase::loading(); }));
    EXPECT_EQ(model.phase(), Phase::failed(ParseError::emptyFile()));
}

} // namespace
} // namespace stratavue
