/*
 * Checks that a set of planned layer insertions ends up correctly in a copy of a G-code file, from
 * the proposed file name to the bytes on disk. The tests load one sliced cube as both a parsed job
 * and raw bytes, call the blocking write directly, and compare the result with a copy that
 * expectedCopy builds by its own route. Failure tests put an earlier file at the target first and
 * then look at both its bytes and the folder listing, so a damaged target and a leftover temporary
 * file both show up. The last test drives the asynchronous start and cancel calls through signal
 * spies and an event loop.
 */
#include "Stratavue/LayerEdit/LayerEditSave.h"

#include "GcodeCore/Cancelled.h"
#include "GcodeCore/GcodeInsertionWriter.h"
#include "Stratavue/LayerEdit/LayerEditStrings.h"
#include "Stratavue/Model/AppStrings.h"

#include "tests/support/ScratchDisk.h"
#include "tests/support/TestApplication.h"
#include "tests/support/TestArtifacts.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <stop_token>
#include <unistd.h>

using namespace stratavue;

namespace {

// The tests plan insertions up to layer index 49 in this file, so a replacement needs at least 50
// layers.
constexpr std::string_view fixture = "cube-prusaslicer-0.2mm.gcode";

// Builds the expected name from the same suffix string the application shows, so a change of
// wording does not break the name tests. The stem "part" gives "part-", then the suffix, then
// ".gcode".
QString suffixed(const char* stem)
{
    return QString::fromUtf8(stem) + u'-' + AppStrings::layerEditFileSuffix() + QStringLiteral(".gcode");
}

// Both members must come from the same file: the segments of the job carry line numbers that are
// looked up in the source bytes.
struct Fixture {
    std::shared_ptr<const PrintJob> job;
    SharedBytes source;
};

// A fatal gtest assertion cannot be used in a function that returns a value, so callers check the
// job with ASSERT_TRUE before they dereference it.
Fixture loadFixture()
{
    Fixture loaded;
    loaded.job = test::loadFixtureJob(fixture);
    loaded.source = SharedBytes(test::readWholeFile(test::fixturePath(fixture)));
    return loaded;
}

// The QByteArray constructor with a pointer and a size makes a deep copy, so the result does not
// depend on how long the shared bytes live.
QByteArray bytesOf(const SharedBytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// A file that cannot be opened gives the same empty array as an empty file. Comparisons with
// non-empty bytes therefore fail on a missing target, but a test that expects no file has to ask
// for its existence.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The source with, before the first line of each planned layer, its comment and command: built
// line by line, apart from the writer.
QByteArray expectedCopy(const QByteArray& source, const PrintJob& job, const std::vector<LayerInsertion>& plan)
{
    // Splitting on the line feed alone keeps a carriage return inside its line, and a source that
    // ends in a line feed gives a last empty piece. Both matter for getting the untouched bytes
    // back exactly.
    QList<QByteArray> lines = source.split('\n');
    // Keyed by source line number, counted from 1 as in Segment::sourceLine.
    std::map<std::int64_t, QByteArray> before;
    for (const LayerInsertion& insertion : plan) {
        // Zero means that no segment of the layer has a source line. The lookup below starts at 1,
        // so such an insertion would be absent from the expected copy.
        std::int32_t first = 0;
        for (const Segment& segment : job.layers[static_cast<std::size_t>(insertion.layer)].segments) {
            // Segments with a line number below 1 have no place in the source and are passed over;
            // the first one with a real line marks where the layer begins.
            if (segment.sourceLine >= 1) {
                first = segment.sourceLine;
                break;
            }
        }
        const auto inserted = insertion.lines();
        // Appending, not assigning, keeps both texts in plan order if two layers begin on the same
        // source line.
        before[first] += QByteArray::fromStdString(inserted[0]) + '\n' + QByteArray::fromStdString(inserted[1]) + '\n';
    }
    QByteArray copy;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto found = before.find(i + 1);
        if (found != before.end())
            copy += found->second;
        copy += lines[i];
        // The line feed goes between pieces, not after the last one. "a\nb\n" splits into "a", "b"
        // and an empty piece, and joins back to "a\nb\n" with no extra line feed.
        if (i + 1 < lines.size())
            copy += '\n';
    }
    return copy;
}

} // namespace

TEST(LayerEditSave, SuggestedFileNames)
{
    test::ensureApplication();
    struct Case {
        const char* source;
        QString expected;
    };
    // Known endings are dropped whatever their case, and also when doubled, as in "part.g.gco".
    // Endings such as ".bgcode" and ".txt" stay in the stem, and the dot in "v1.2 part" must not
    // be taken for the start of an extension.
    const Case cases[] = {
        {"/prints/part.gcode", suffixed("part")},           {"/prints/Part.GCODE", suffixed("Part")},
        {"/prints/plate.gcode.3mf", suffixed("plate")},     {"/prints/part.gcode.3mf", suffixed("part")},
        {"/prints/part.bgcode", suffixed("part.bgcode")},   {"/prints/part.g.gco", suffixed("part")},
        {"/prints/part.txt", suffixed("part.txt")},         {"/prints/benchy", suffixed("benchy")},
        {"/prints/v1.2 part.gcode", suffixed("v1.2 part")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(LayerEditSave::suggestedFileName(QString::fromUtf8(c.source)), c.expected);
    }
    // The suggested path keeps the folder of the source and replaces just the file name.
    EXPECT_EQ(LayerEditSave::suggestedPath(QStringLiteral("/prints/part.gcode.3mf")),
              QStringLiteral("/prints/") + suffixed("part"));
}

TEST(LayerEditSave, TheSourceIsRecognisedUnderAnyName)
{
    test::ensureApplication();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString source = folder.filePath(QStringLiteral("part.gcode"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("G1 X1\n");
    file.close();
    ASSERT_TRUE(QFile::link(source, folder.filePath(QStringLiteral("link.gcode"))));
    // QFile::link makes a symbolic link on Unix, so the hard link needs the system call. It is the
    // hardest case: a second name for the same file that resolving the path does not reveal.
    ASSERT_EQ(::link(QFile::encodeName(source).constData(),
                     QFile::encodeName(folder.filePath(QStringLiteral("hard.gcode"))).constData()),
              0);
    // The folder has to exist, because the system resolves "sub/.." through the real directory.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sub")));

    struct Case {
        const char* name;
        QString chosen;
        bool same;
    };
    // The last case expects names that differ in case to be different files, which holds on a
    // case-sensitive file system, where "Part.gcode" does not exist here.
    const Case cases[] = {
        {"the same path", source, true},
        {"through a folder and back", folder.filePath(QStringLiteral("sub/../part.gcode")), true},
        {"a link to it", folder.filePath(QStringLiteral("link.gcode")), true},
        {"a hard link to it", folder.filePath(QStringLiteral("hard.gcode")), true},
        {"another file that does not exist", folder.filePath(QStringLiteral("part-copy.gcode")), false},
        {"a missing file beside it, by a folder and back", folder.filePath(QStringLiteral("sub/../new.gcode")), false},
        {"another case", folder.filePath(QStringLiteral("Part.gcode")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LayerEditSave::isSameFile(c.chosen, source), c.same);
    }
    // A path that does not exist yet is compared by its absolute form.
    const QString missing = folder.filePath(QStringLiteral("missing.gcode"));
    EXPECT_TRUE(LayerEditSave::isSameFile(folder.filePath(QStringLiteral("sub/../missing.gcode")), missing));
}

TEST(LayerEditSave, TheCopyHasTheLinesBeforeEachChosenLayerAndNothingElseChanged)
{
    test::ensureApplication();
    const Fixture loaded = loadFixture();
    ASSERT_TRUE(loaded.job);
    // The largest fixed index in the plans below is 49, which needs 50 layers; expectedCopy
    // indexes the layers without a bounds check.
    ASSERT_GE(loaded.job->layers.size(), 50u);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    struct Case {
        const char* name;
        std::vector<LayerInsertion> plan;
    };
    // Layer numbers here are indexes from 0, so {1, ...} goes before the second layer. The cases
    // cover the lowest index that can be planned, several insertions with different commands, and
    // the last layer, size() - 1.
    const std::vector<Case> cases = {
        {"one pause", {{1, LayerInsertion::Action::pause(PauseCommand::prusa)}}},
        {"three actions",
         {{4, LayerInsertion::Action::filamentChange()},
          {19, LayerInsertion::Action::pause(PauseCommand::bambu)},
          {49, LayerInsertion::Action::pause(PauseCommand::klipper)}}},
        {"the last layer",
         {{static_cast<int>(loaded.job->layers.size()) - 1, LayerInsertion::Action::filamentChange()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = folder.filePath(QString::fromUtf8(c.name) + QStringLiteral(".gcode"));
        const std::optional<QString> failure = LayerEditSave::write(c.plan, loaded.source, *loaded.job, target);
        // The message after the assertion is evaluated only when it fails, so the empty optional
        // is not dereferenced on success.
        ASSERT_FALSE(failure.has_value()) << failure->toStdString();
        const QByteArray copy = contentsOf(target);
        EXPECT_EQ(copy, expectedCopy(bytesOf(loaded.source), *loaded.job, c.plan));
        // expectedCopy takes the first two lines of each insertion, while this sum counts all of
        // them plus one line feed each. An insertion that grew a third line would make the two
        // checks disagree.
        EXPECT_EQ(
            copy.size(), bytesOf(loaded.source).size() + [&] {
                qsizetype added = 0;
                for (const LayerInsertion& insertion : c.plan)
                    for (const std::string& line : insertion.lines())
                        added += static_cast<qsizetype>(line.size()) + 1;
                return added;
            }());
    }
    // One file per case gives 3. Hidden files are listed too, since temporary files often have
    // names that start with a dot.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 3) << "no temporary file left";
}

TEST(LayerEditSave, AFailedWriteLeavesTheTargetAsItWas)
{
    test::ensureApplication();
    const Fixture loaded = loadFixture();
    ASSERT_TRUE(loaded.job);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::vector<LayerInsertion> plan{{3, LayerInsertion::Action::filamentChange()}};

    // A plan the writer refuses: nothing is written, an existing file keeps its bytes.
    const QString existing = folder.filePath(QStringLiteral("existing.gcode"));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kept\n");
    file.close();
    // Index 0 is the first layer, which has nothing to be inserted before it, so the plan is
    // refused whatever the target is.
    const std::vector<LayerInsertion> refused{{0, LayerInsertion::Action::filamentChange()}};
    EXPECT_EQ(LayerEditSave::write(refused, loaded.source, *loaded.job, existing),
              AppStrings::message(InsertionError::beforeFirstLayer()));
    EXPECT_EQ(contentsOf(existing), QByteArray("kept\n"));

    // A folder that does not exist: a write failure that names the file.
    const QString nowhere = folder.filePath(QStringLiteral("missing/copy.gcode"));
    const std::optional<QString> failure = LayerEditSave::write(plan, loaded.source, *loaded.job, nowhere);
    ASSERT_TRUE(failure.has_value());
    // With an empty cause the message stops where the cause would begin, so the test fixes the
    // file name and leaves the system's reason open.
    EXPECT_TRUE(failure->startsWith(AppStrings::layerEditWriteFailed(QStringLiteral("copy.gcode"), QString())))
        << failure->toStdString();
    EXPECT_FALSE(QFile::exists(nowhere));

    // A cancelled write leaves the existing file as it was.
    std::stop_source stop;
    // The stop is requested before the write starts, so the outcome does not depend on timing.
    stop.request_stop();
    EXPECT_THROW((void)LayerEditSave::write(plan, loaded.source, *loaded.job, existing, stop.get_token()), Cancelled);
    EXPECT_EQ(contentsOf(existing), QByteArray("kept\n"));
    // All three attempts were made in or below this folder, so one remaining name shows that none
    // of them left a partial file.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("existing.gcode")});
}

TEST(LayerEditSave, ADiskThatTakesNoMoreNamesItsCauseAndKeepsTheTarget)
{
    test::ensureApplication();
    const Fixture loaded = loadFixture();
    ASSERT_TRUE(loaded.job);
    const std::vector<LayerInsertion> plan{{3, LayerInsertion::Action::filamentChange()}};
    const QByteArray earlier = "an earlier copy\n";
    // A failed ASSERT_TRUE leaves just this lambda, not the test. The file is flushed and closed
    // by the QFile destructor on return.
    auto writeEarlier = [&](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    };

    // Files of this process may not grow past half the copy: the disk takes no more.
    {
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("copy.gcode"));
        writeEarlier(target);
        std::optional<QString> failure;
        {
            // The inner block ends the limit object's life right after the write. For a source of
            // 1,000,000 bytes the limit is 500,000, which the longer copy must exceed, while the
            // earlier copy was written before the limit applied.
            const test::FileSizeLimit limit(static_cast<rlim_t>(loaded.source.size() / 2));
            ASSERT_TRUE(limit.isActive());
            failure = LayerEditSave::write(plan, loaded.source, *loaded.job, target);
        }
        // EFBIG is the error the system gives for a write past the file size limit, so the
        // expected text is built from that same code.
        EXPECT_EQ(failure, AppStrings::layerEditWriteFailed(QStringLiteral("copy.gcode"),
                                                            AppStrings::fileWriteCause(FileWriteError(
                                                                FileWriteError::Code::fileTooLarge, EFBIG, ""))));
        EXPECT_EQ(contentsOf(target), earlier);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("copy.gcode")});
    }

    // A real disk with room for part of the copy, then the same disk read-only.
    const auto disk = test::ScratchDisk::mount(loaded.source.size() + 256 * 1024);
    // Mounting needs rights that a test process may lack. The size limit check stands before this
    // point so that it still runs when the rest is skipped.
    if (!disk)
        GTEST_SKIP() << "this process may not mount a tmpfs";
    const QString target = QString::fromStdString((disk->root() / "copy.gcode").string());
    // The earlier copy has to be in place while the disk still takes writes, that is before fill
    // and before makeReadOnly.
    writeEarlier(target);
    disk->fill(loaded.source.size() / 2);
    // The expected causes are French literals, so this part also depends on the language the
    // strings are in.
    EXPECT_EQ(LayerEditSave::write(plan, loaded.source, *loaded.job, target),
              AppStrings::layerEditWriteFailed(QStringLiteral("copy.gcode"), QStringLiteral("plus d’espace disque")));
    EXPECT_EQ(contentsOf(target), earlier);
    EXPECT_EQ(test::folderListing(disk->root()), std::vector<std::string>{"copy.gcode"});
    // Read-only comes last because the disk could not be prepared after it. The same target must
    // now report the read-only folder as its cause and no longer the lack of space.
    ASSERT_TRUE(disk->makeReadOnly());
    EXPECT_EQ(
        LayerEditSave::write(plan, loaded.source, *loaded.job, target),
        AppStrings::layerEditWriteFailed(QStringLiteral("copy.gcode"), QStringLiteral("dossier en lecture seule")));
    EXPECT_EQ(contentsOf(target), earlier);
}

TEST(LayerEditSave, RunsOnAWorkerAndReportsOnTheGuiThread)
{
    test::ensureApplication();
    const Fixture loaded = loadFixture();
    ASSERT_TRUE(loaded.job);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::vector<LayerInsertion> plan{{2, LayerInsertion::Action::pause(PauseCommand::marlin)}};

    LayerEditSave save;
    // The spies must be connected before start, or an early signal would be missed.
    QSignalSpy saved(&save, &LayerEditSave::saved);
    QSignalSpy failed(&save, &LayerEditSave::failed);
    const QString target = folder.filePath(QStringLiteral("copy.gcode"));
    save.start(plan, loaded.source, loaded.job, target);
    EXPECT_TRUE(save.isRunning());
    // qWaitFor runs the event loop while it waits, which lets the worker's result reach this
    // thread. The limit is 30 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !save.isRunning(); }, 30000));
    // No further wait comes between, so the signal must have been emitted by the time isRunning
    // turns false.
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.at(0).at(0).toString(), target);
    EXPECT_EQ(failed.count(), 0);
    EXPECT_EQ(contentsOf(target), expectedCopy(bytesOf(loaded.source), *loaded.job, plan));

    // A failure arrives as a message.
    save.start(plan, loaded.source, loaded.job, folder.filePath(QStringLiteral("missing/copy.gcode")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !save.isRunning(); }, 30000));
    EXPECT_EQ(failed.count(), 1);

    // A cancelled save reports nothing.
    save.start(plan, loaded.source, loaded.job, folder.filePath(QStringLiteral("cancelled.gcode")));
    // cancel must end the running state at once, without the event loop having to turn.
    save.cancel();
    EXPECT_FALSE(save.isRunning());
    // The wait gives a late result from the worker time to arrive; both counts must stay at the
    // values of the two earlier saves.
    QTest::qWait(100);
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(failed.count(), 1);
}
