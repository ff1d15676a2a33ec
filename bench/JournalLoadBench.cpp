// Opening the print journal on the files that used to hold the window: a valid journal of about
// 105 MB, and a damaged 9 MB file of empty objects. For each, the time from the journal's
// creation to its entries being there (written back when the file needs it) and the longest the
// GUI thread's event loop was held meanwhile, against a baseline measured in the same run: reading
// the file's bytes into memory.

#include "Stratavue/Model/JournalEntry.h"
#include "Stratavue/Model/PrintJournal.h"
#include "bench/support/BenchmarkMain.h"
#include "bench/support/GuiStallProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

using namespace stratavue;

// Whole entries are appended until the target is reached, so the result can pass it by part of an
// entry. Entries differ only in their id.
QByteArray validJournal(qint64 targetBytes)
{
    QByteArray bytes = "[\n";
    JournalEntry entry;
    entry.fileName = QStringLiteral("support de ventilateur.gcode");
    entry.printerName = QStringLiteral("Prusa MK4");
    entry.material = QStringLiteral("PETG");
    entry.grams = 48.6;
    entry.durationSeconds = 15420;
    while (bytes.size() < targetBytes) {
        entry.id = QUuid::createUuid();
        bytes += QJsonDocument(entry.toJson()).toJson(QJsonDocument::Indented) + ",\n";
    }
    // Takes off the last entry's ",\n", since JSON allows no comma before the closing bracket. The
    // target must exceed the 2 bytes of "[\n": otherwise the loop adds nothing and this would
    // remove the opening bracket.
    bytes.chop(2);
    return bytes + "\n]\n";
}

// Still well-formed JSON; what the objects lack is every field of an entry. For 9,000,000 bytes:
// 3,000,000 copies of "{}," and a last "{}" without a comma, 9,000,004 bytes with the brackets.
QByteArray emptyObjects(qint64 targetBytes)
{
    return "[" + QByteArray("{},").repeated(static_cast<qsizetype>(targetBytes / 3)) + "{}";
}

// The folder is declared first because the paths below are initialised from it.
struct Files {
    QTemporaryDir folder;
    QString valid = folder.filePath(QStringLiteral("valid.json"));
    QString damaged = folder.filePath(QStringLiteral("damaged.json"));
    QByteArray validBytes = validJournal(105'000'000);
    QByteArray damagedBytes = emptyObjects(9'000'000);
};

// Built on the first call and kept until the program exits, so both byte arrays are generated
// once, before a timed loop starts, and the temporary folder outlives every run.
Files& files()
{
    static Files made;
    return made;
}

// Empties the file's whole parent folder first, so nothing an earlier run left beside the file
// remains. The path must therefore lie in a folder of its own.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir(QFileInfo(path).absolutePath()).removeRecursively();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the bench's journal");
}

void openJournal(benchmark::State& state, const QString& name, const QByteArray& bytes)
{
    const QString path = files().folder.filePath(name + QStringLiteral("/journal.json"));
    double longestStallMs = 0;
    std::size_t entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Written afresh for each opening, because the journal may have rewritten the file during
        // the one before.
        writeAll(path, bytes);
        state.ResumeTiming();
        // Declared outside the probe so that its entries can still be counted once the loop has
        // ended.
        std::unique_ptr<PrintJournal> journal;
        const bench::GuiStall stall = bench::probeGuiStall([&](QEventLoop& loop) {
            journal = std::make_unique<PrintJournal>(path);
            if (!journal->isLoading()) {
                // A quit has no effect on a loop that isn't running yet; the zero timer delivers
                // it from inside the loop.
                QTimer::singleShot(0, &loop, &QEventLoop::quit);
                return;
            }
            QObject::connect(journal.get(), &PrintJournal::entriesChanged, &loop, [&] {
                // The signal alone doesn't end the wait: entries may change while loading is still
                // under way.
                if (!journal->isLoading())
                    loop.quit();
            });
        });
        longestStallMs = std::max(longestStallMs, stall.longestGapMs);
        entries = journal->entries().size();
        // Only the probe's own time is reported, which leaves out writing the file.
        state.SetIterationTime(stall.seconds);
    }
    state.counters["longestGuiStallMs"] = longestStallMs;
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["fileMB"] = static_cast<double>(bytes.size()) / 1e6;
}

// One write before the loop is enough, as reading leaves the file unchanged.
void readBytes(benchmark::State& state, const QByteArray& bytes)
{
    const QString path = files().folder.filePath(QStringLiteral("baseline/journal.json"));
    writeAll(path, bytes);
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            state.SkipWithError("cannot read");
        benchmark::DoNotOptimize(file.readAll());
    }
}

void BM_Baseline_ReadValidBytes(benchmark::State& state) { readBytes(state, files().validBytes); }
void BM_OpenValidJournal105MB(benchmark::State& state)
{
    openJournal(state, QStringLiteral("valid"), files().validBytes);
}
void BM_Baseline_ReadDamagedBytes(benchmark::State& state) { readBytes(state, files().damagedBytes); }
void BM_OpenDamagedJournalOfEmptyObjects(benchmark::State& state)
{
    openJournal(state, QStringLiteral("damaged"), files().damagedBytes);
}

BENCHMARK(BM_Baseline_ReadValidBytes)->Unit(benchmark::kMillisecond);
// Three openings, so the stall counter is the worst of three.
BENCHMARK(BM_OpenValidJournal105MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Baseline_ReadDamagedBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDamagedJournalOfEmptyObjects)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // The event loops and timers of the probe need an application object; no window is opened, so
    // the core one is enough.
    QCoreApplication application(argc, argv);
    return bench::runSelectedBenchmarks(argc, argv);
}
