// The load road of a document on a generated G-code file of about 320 MB: reading the file,
// the time from load to ready with a recording scene (the text side loading beside it, as in a
// window), the longest stall of the GUI thread's event loop meanwhile, and the memory the road
// adds over the file; then the line index and the line store. Each against a baseline measured
// in the same run: the bare loader on a worker-free thread, and a memchr pass over the bytes.

#include "GcodeCore/PrintJobLoader.h"
#include "GcodeText/GcodeLineIndex.h"
#include "GcodeText/GcodeLineStore.h"
#include "Stratavue/Model/DocumentSourceModel.h"
#include "Stratavue/Model/DocumentViewModel.h"
#include "Stratavue/Model/PrintJobDocument.h"
#include "Stratavue/Model/PrintJobSceneAdapter.h"
#include "bench/support/BenchmarkMain.h"
#include "bench/support/GuiStallProbe.h"
#include "bench/support/ProcessMemory.h"
#include "bench/support/SyntheticPrint.h"
#include "tests/StratavueModel/RecordingScene.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

namespace {

using namespace stratavue;
using Clock = std::chrono::steady_clock;

// A sliced-looking print on most of the plate: per layer a change marker, three wall loops and
// infill in 2 mm moves, 20,000 moves a layer, about 30 bytes a line; as many layers as fill
// `targetBytes`, or `targetLines`.
std::string generatedGcode(bench::GcodeLimit limit)
{
    // 100,000 layers of 20,000 moves would be 2,000,000,000 moves, some 60 GB at about 30 bytes a
    // line, so even the one-gigabyte text ends at its limit and not for want of layers. Raise the
    // layer count if a larger limit is ever asked for.
    bench::SyntheticPrint print;
    print.layerCount = 100'000; // more than any text here needs: the limit ends it
    print.segmentsPerLayer = 20'000;
    print.size = 200.0f;
    print.centre = {125.0f, 125.0f};
    print.wallMoves = 800;
    return print.gcode(limit);
}

// Sets only the byte limit; the line limit keeps its default. Callers that want a number of lines
// pass a GcodeLimit themselves.
std::string generatedGcode(std::size_t targetBytes) { return generatedGcode(bench::GcodeLimit{.bytes = targetBytes}); }

// The input files on disk, written when the object is made and removed with it. The sizes come
// from the generated texts, so the throughput and ratio counters need no look at the file system.
struct Files {
    std::filesystem::path folder;
    std::filesystem::path gcode;
    std::size_t size = 0;
    std::filesystem::path smaller; // for the drawn scene, whose meshes take far more than the job
    std::size_t smallerSize = 0;

    // Both texts stay in memory until the constructor returns, about 384 MB together. Each stream
    // is a temporary that closes at the end of its statement, so the file is flushed before
    // anything reads it.
    Files()
    {
        // The process id in the name keeps two runs at the same time from writing over, or
        // removing, each other's files.
        folder = std::filesystem::temp_directory_path() / ("stratavue-load-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        gcode = folder / "generated.gcode";
        const std::string text = generatedGcode(320u * 1000u * 1000u);
        std::ofstream(gcode, std::ios::binary).write(text.data(), std::streamsize(text.size()));
        size = text.size();
        smaller = folder / "smaller.gcode";
        const std::string small = generatedGcode(64u * 1000u * 1000u);
        std::ofstream(smaller, std::ios::binary).write(small.data(), std::streamsize(small.size()));
        smallerSize = small.size();
    }
    ~Files()
    {
        // The overload that takes an error code doesn't throw on a file system error; an exception
        // leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

Files& files()
{
    // Made on the first call, so a run whose selected benchmarks use no file doesn't write any.
    // The first call stands before a benchmark's loop, which keeps the generation out of the
    // timings. The folder goes when the statics are destroyed, after main returns.
    static Files instance;
    return instance;
}

// Baselines in seconds, each left by the last pass of its benchmark for a later one to divide by.
// Zero means that the baseline did not run, for example because it was filtered out, and the ratio
// is then not reported.
double bareLoaderSeconds = 0;
double memchrSeconds = 0;

void BM_ReadDocument(benchmark::State& state)
{
    const QString path = QString::fromStdString(files().gcode.string());
    for (auto _ : state)
        benchmark::DoNotOptimize(PrintJobDocument::read(path));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(files().size));
}

void BM_BareLoader(benchmark::State& state)
{
    // Read once outside the loop, so that the baseline holds the parse alone and not the disk.
    const PrintJobDocument document = PrintJobDocument::read(QString::fromStdString(files().gcode.string()));
    for (auto _ : state) {
        const auto start = Clock::now();
        // Takes the configurations the document's model gives out, so that the ratio compares the
        // two roads and not two different settings.
        benchmark::DoNotOptimize(PrintJobLoader::jobSynchronously(document.data.span(), files().gcode,
                                                                  GcodeParser(DocumentViewModel::gcodeConfiguration()),
                                                                  STLSlicer(DocumentViewModel::stlConfiguration())));
        bareLoaderSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(files().size));
}

// Loads the file into a model over the scene, the text side beside it, as a window does.
void loadToReady(benchmark::State& state, const std::filesystem::path& file, std::size_t fileSize,
                 const std::function<std::unique_ptr<DocumentScene>()>& makeScene)
{
    // The bytes are in memory before the resident size is taken below, which is why the peak
    // counts what the load adds over the file.
    const PrintJobDocument document = PrintJobDocument::read(QString::fromStdString(file.string()));
    double longestStallMs = 0;
    double seconds = 0;
    std::int64_t peakAddedBytes = 0;
    std::int64_t segments = 0;
    for (auto _ : state) {
        // A fresh model and scene for each pass, so that nothing loaded earlier is reused. They
        // are made before the probe starts and destroyed after it ends, outside the reported time.
        auto model = std::make_unique<DocumentViewModel>(makeScene());
        auto source = std::make_unique<DocumentSourceModel>();
        // Taken just before the load, and the peak is reset right after it; otherwise a higher
        // peak from an earlier benchmark would be charged to this one.
        const std::int64_t residentBefore = bench::residentBytes();
        bench::resetPeakResident();

        bool textDone = false;
        const bench::GuiStall stall = bench::probeGuiStall([&](QEventLoop& loop) {
            // Either side may finish last, so both signals run this check and the loop ends only
            // when the text is done and the model has left its loading phase. A failed load leaves
            // that phase too, so it ends the loop instead of hanging it.
            const auto quitWhenDone = [&] {
                if (textDone && model->phase().kind != DocumentViewModel::Phase::Kind::loading)
                    loop.quit();
            };
            QObject::connect(model.get(), &DocumentViewModel::phaseChanged, &loop, quitWhenDone);
            // The check is captured by copy because the local lambda is gone once this callback
            // returns, while the flag lives outside the callback and can be held by reference.
            // With the loop as context object, the slot runs on the loop's thread and the
            // connection ends with the loop.
            QObject::connect(source.get(), &DocumentSourceModel::loadFinished, &loop, [&textDone, quitWhenDone] {
                textDone = true;
                quitWhenDone();
            });
            // Both loads start after the connections are made, so no finishing signal can be
            // missed.
            model->load(document.data, file);
            source->load(document.data, file);
        });
        seconds = stall.seconds;
        longestStallMs = stall.longestGapMs;
        peakAddedBytes = bench::peakResidentBytes() - residentBefore;
        segments = model->segmentCount();
        state.SetIterationTime(seconds);
        // The loop also ends on a failed load, whose time would otherwise pass for a result.
        if (model->phase() != DocumentViewModel::Phase::ready())
            state.SkipWithError("the load did not end ready");
    }
    // The counters describe the last pass. Megabytes are 1,000,000 bytes here, so a peak of 640 MB
    // added on a 320 MB file gives a peakAddedOverFile of 2.
    const double fileMb = double(fileSize) / 1e6;
    state.counters["fileMB"] = fileMb;
    state.counters["segments"] = double(segments);
    state.counters["longestStallMs"] = longestStallMs;
    state.counters["peakAddedMB"] = double(peakAddedBytes) / 1e6;
    state.counters["peakAddedOverFile"] = double(peakAddedBytes) / double(fileSize);
    // The size of the job's segments alone, to set against the peak: the rest went to the scene,
    // the text side and working memory.
    state.counters["jobSegmentMB"] = double(segments) * double(sizeof(Segment)) / 1e6;
    // The baseline was measured on the large file, so the ratio would mean nothing for the smaller
    // one.
    if (bareLoaderSeconds > 0 && file == files().gcode)
        state.counters["overBareLoader"] = seconds / bareLoaderSeconds;
}

void BM_LoadToReady(benchmark::State& state)
{
    loadToReady(state, files().gcode, files().size, [] { return std::make_unique<test::RecordingScene>(); });
}

// The same road into the drawn scene, meshes built on the loading thread, on a smaller file.
void BM_LoadToReadyDrawnScene(benchmark::State& state)
{
    loadToReady(state, files().smaller, files().smallerSize, [] { return std::make_unique<PrintJobSceneAdapter>(); });
}

void BM_MemchrLineCount(benchmark::State& state)
{
    const PrintJobDocument document = PrintJobDocument::read(QString::fromStdString(files().gcode.string()));
    for (auto _ : state) {
        const auto start = Clock::now();
        const char* at = reinterpret_cast<const char*>(document.data.data());
        const char* end = at + document.data.size();
        std::int64_t lines = 0;
        // Each hit moves the start one past the feed. For "a\nb\n" the hits are at 1 and 3, then
        // the remaining length is 0, memchr returns null and the count is 2. A last line without a
        // feed is not counted.
        while (const void* feed = std::memchr(at, '\n', std::size_t(end - at))) {
            at = static_cast<const char*>(feed) + 1;
            ++lines;
        }
        // Without a use of the count the optimizer could drop the whole pass.
        benchmark::DoNotOptimize(lines);
        memchrSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(document.data.size()));
}

void BM_LineIndex(benchmark::State& state)
{
    const PrintJobDocument document = PrintJobDocument::read(QString::fromStdString(files().gcode.string()));
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(GcodeLineIndex::of(document.data.span()));
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(document.data.size()));
    // Last pass over last pass: 0.3 s for the index against 0.1 s for memchr gives 3.
    if (memchrSeconds > 0)
        state.counters["overMemchr"] = seconds / memchrSeconds;
}

void BM_LineScan(benchmark::State& state)
{
    const PrintJobDocument document = PrintJobDocument::read(QString::fromStdString(files().gcode.string()));
    for (auto _ : state)
        benchmark::DoNotOptimize(GcodeLineStore::countLines(document.data.span()));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(document.data.size()));
}

void BM_IndexOfOneGigabyte(benchmark::State& state)
{
    std::string text = generatedGcode(1000u * 1000u * 1000u);
    // A view of the string's own bytes, without a second gigabyte; the string must outlive it.
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(text.data()), text.size());
    std::size_t checkpoints = 0;
    for (auto _ : state) {
        const GcodeLineIndex index = GcodeLineIndex::of(bytes);
        checkpoints = index.checkpoints.size();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
    state.counters["textMB"] = double(text.size()) / 1e6;
    // Counts the checkpoint entries alone, at 8 bytes each: 1,000 checkpoints are 8 kB.
    state.counters["indexKB"] = double(checkpoints * sizeof(std::int64_t)) / 1e3;
}

// The store of a 5-million-line text: a random line (its block decoded, as the cache rarely
// holds it), and a line of a block already decoded.
struct FiveMillionLines {
    SharedBytes text;
    GcodeLineIndex index;
    GcodeLineStore::Scan scan;

    FiveMillionLines()
    {
        const std::string generated = generatedGcode(bench::GcodeLimit{.lines = 5'000'000});
        // SharedBytes is built from a vector of bytes, so the generated string is copied over
        // once.
        std::vector<std::byte> bytes(generated.size());
        std::memcpy(bytes.data(), generated.data(), generated.size());
        text = SharedBytes(std::move(bytes));
        // The index and the scan are both worked out from the shared bytes, so the text must be
        // set first.
        index = GcodeLineIndex::of(text.span());
        scan = *GcodeLineStore::countLines(text.span());
    }
};

void BM_RandomLine(benchmark::State& state)
{
    // Static because the library may call this function several times while it settles the number
    // of iterations, and the text should be generated once.
    static const FiveMillionLines lines;
    GcodeLineStore store(lines.text, lines.index, lines.scan);
    // A fixed seed, so that each call asks for the same sequence of lines.
    std::mt19937_64 random(3);
    // Line numbers start at 1 and both ends are included.
    std::uniform_int_distribution<std::int64_t> pick(1, store.lineCount());
    for (auto _ : state)
        benchmark::DoNotOptimize(store.line(pick(random)).size());
    state.counters["lines"] = double(store.lineCount());
}

void BM_LineOfADecodedBlock(benchmark::State& state)
{
    static const FiveMillionLines lines;
    GcodeLineStore store(lines.text, lines.index, lines.scan);
    const std::int64_t base = store.lineCount() / 2;
    store.line(base);
    std::int64_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.line(base - base % 2048 + 1 + (i++ % 2048)).size());
}

// Benchmarks run in the order registered here, and the baselines rely on it: the bare loader must
// stay before the load to ready, and the memchr pass before the line index, or their ratios are
// left out.
BENCHMARK(BM_ReadDocument)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareLoader)->Unit(benchmark::kMillisecond)->Iterations(1);
// Manual time takes what the probe measured, leaving out the making and destroying of the model.
BENCHMARK(BM_LoadToReady)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_LoadToReadyDrawnScene)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_MemchrLineCount)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LineIndex)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LineScan)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IndexOfOneGigabyte)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RandomLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LineOfADecodedBlock)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The event loops and queued signals of the load benchmarks need an application object, so it
    // is made before they run and outlives them. No widget is shown, so the core application is
    // enough.
    QCoreApplication application(argc, argv);
    return bench::runSelectedBenchmarks(argc, argv);
}
