/*
 * Follows a model from the hand-off to a slicer up to the exported file coming back. Desktop
 * entries are turned into commands, SlicerBridge finds the installed slicers, launches one and has
 * ExportFolderWatcher wait for a finished export, and MeshModeBanner shows the phase the bridge is
 * in. BridgeFixture records launches and folder questions instead of carrying them out, so no
 * slicer runs. The watcher works on a timer, so tests use waitUntil() for what has to happen and
 * settle() over several probe intervals for what must not.
 */
#include "Stratavue/Desktop/DesktopEntry.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Slicing/ExportFolderWatcher.h"
#include "Stratavue/Slicing/MeshModeBanner.h"
#include "Stratavue/Slicing/SlicerBridge.h"
#include "Stratavue/Slicing/SlicingStrings.h"

#include "tests/support/TemporarySettings.h"
#include "tests/support/TestApplication.h"
#include "tests/support/TestArtifacts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace stratavue;
using namespace std::chrono_literals;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

// Replaces an existing file, because WriteOnly truncates it, and the bytes are on disk once the
// QFile closes at the end. A failed assertion leaves this helper but not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Short, so the waits counted in probes stay brief: six of them take 240 ms.
constexpr auto probe = 40ms;

} // namespace

// An empty result means that the line is refused as a whole, which is different from an argument
// that is empty.
TEST(DesktopEntry, ExecSplitsByTheQuotingRules)
{
    struct Case {
        const char* name;
        const char* exec;
        std::optional<QStringList> expected;
    };
    // C++ doubles the backslashes here: in the entry itself a single one stands before each quote,
    // dollar sign, backtick and backslash it escapes. A pair of quotes with nothing between them
    // still counts as an argument, while a line of spaces holds no program and is refused.
    const Case cases[] = {
        {"plain", "prusa-slicer %F", QStringList{q("prusa-slicer"), q("%F")}},
        {"several spaces", "  cura   --single   %U ", QStringList{q("cura"), q("--single"), q("%U")}},
        {"quoted program with a space", "\"/opt/My Slicer/bin/slicer\" %f",
         QStringList{q("/opt/My Slicer/bin/slicer"), q("%f")}},
        {"escapes inside quotes", "sh \"a \\\"b\\\" \\$HOME \\`x\\` \\\\\"",
         QStringList{q("sh"), q("a \"b\" $HOME `x` \\")}},
        {"flatpak launcher",
         "/usr/bin/flatpak run --branch=stable --command=entrypoint com.bambulab.BambuStudio @@u %U @@",
         QStringList{q("/usr/bin/flatpak"), q("run"), q("--branch=stable"), q("--command=entrypoint"),
                     q("com.bambulab.BambuStudio"), q("@@u"), q("%U"), q("@@")}},
        {"empty quoted argument", "app \"\" x", QStringList{q("app"), QString(), q("x")}},
        {"unterminated quote", "app \"open", std::nullopt},
        {"unknown escape in quotes", "app \"\\n\"", std::nullopt},
        {"nothing", "   ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DesktopEntry::splitExec(q(c.exec)), c.expected);
    }
}

TEST(DesktopEntry, FileCodesBecomeWholeArguments)
{
    // The path has a space, quotes and a folder starting with a dash, so it would break apart if
    // it were put into a command line and split again. The URL form encodes the space as %20 and
    // the quotes as %22.
    const QString path = q("/home/ana/-my prints/bracket \"v2\".stl");
    const QString url = q("file:///home/ana/-my%20prints/bracket%20%22v2%22.stl");
    struct Case {
        const char* name;
        QStringList arguments;
        std::optional<QStringList> expected;
    };
    // A code that is dropped takes its argument along only when it stands alone: %i vanishes,
    // while --name=%c stays as --name= with nothing after it.
    const Case cases[] = {
        {"%F", {q("prusa-slicer"), q("%F")}, QStringList{q("prusa-slicer"), path}},
        {"%f", {q("slicer"), q("%f")}, QStringList{q("slicer"), path}},
        {"%U as a file URL", {q("cura"), q("%U")}, QStringList{q("cura"), url}},
        {"no file code appends the path", {q("orca-slicer")}, QStringList{q("orca-slicer"), path}},
        {"other codes dropped, %% kept",
         {q("app"), q("%i"), q("--name=%c"), q("100%%"), q("%F")},
         QStringList{q("app"), q("--name="), q("100%"), path}},
        {"a file code inside an argument is refused", {q("app"), q("--file=%f")}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DesktopEntry::argumentsOpening(c.arguments, path), c.expected);
    }
}

// Lays out a user folder, a system folder and a program folder, each holding one slicer that
// counts, plus two entries that must be passed over.
TEST(SlicerBridge, DetectsInstalledSlicersInTheTablesOrder)
{
    test::ensureApplication();
    QTemporaryDir root;
    const QString user = root.filePath(q("user/applications"));
    const QString system = root.filePath(q("system/applications"));
    const QString bin = root.filePath(q("bin"));
    QDir().mkpath(user);
    QDir().mkpath(system);
    QDir().mkpath(bin);
    // Cura from its distribution package, OrcaSlicer from Flathub, PrusaSlicer only as a program.
    writeFile(system + q("/com.ultimaker.cura.desktop"),
              "[Desktop Entry]\nType=Application\nName=Ultimaker Cura\nExec=/usr/bin/cura %F\n");
    writeFile(user + q("/io.github.softfever.OrcaSlicer.desktop"),
              "[Desktop Entry]\nType=Application\nName=OrcaSlicer\nExec=/usr/bin/flatpak run "
              "io.github.softfever.OrcaSlicer @@ %F @@\n");
    // Hidden, or a missing TryExec program: not installed.
    writeFile(user + q("/com.bambulab.BambuStudio.desktop"),
              "[Desktop Entry]\nType=Application\nExec=bambu %F\nHidden=true\n");
    // The program named by TryExec is not in the folder searched below, which is what rules this
    // entry out.
    writeFile(user + q("/SuperSlicer.desktop"),
              "[Desktop Entry]\nType=Application\nExec=superslicer %F\nTryExec=no-such-program-here\n");
    writeFile(bin + q("/prusa-slicer"), "#!/bin/sh\n");
    // Gives the script the execute permission a program on the search path has.
    QFile::setPermissions(bin + q("/prusa-slicer"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    // Both lists are passed in, so slicers installed on the machine running the test do not affect
    // the result. The order expected below is not that of the folders or of their files.
    const auto found = SlicerBridge::detect({user, system}, {bin});
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0].name, q("OrcaSlicer"));
    EXPECT_EQ(found[0].bundleIdentifier, q("io.github.softfever.OrcaSlicer.desktop"));
    EXPECT_EQ(found[1].name, q("PrusaSlicer"));
    // Without a desktop entry the command is made from the program's full path and a %F for the
    // model.
    EXPECT_EQ(found[1].command, (QStringList{bin + q("/prusa-slicer"), q("%F")}));
    // The name comes from the bridge's own table: the entry above spells it Ultimaker Cura.
    EXPECT_EQ(found[2].name, q("UltiMaker Cura"));
    EXPECT_EQ(found[2].command, (QStringList{q("/usr/bin/cura"), q("%F")}));

    // Folders that do not exist are no error; they just add nothing.
    EXPECT_TRUE(SlicerBridge::detect({root.filePath(q("none"))}, {root.filePath(q("none"))}).isEmpty());
}

// No folder to search means none: a slicer on the PATH and an entry whose TryExec is there stay unseen.
TEST(SlicerBridge, AnEmptySearchPathSearchesNowhere)
{
    test::ensureApplication();
    QTemporaryDir root;
    const QString applications = root.filePath(q("applications"));
    const QString bin = root.filePath(q("bin"));
    QDir().mkpath(applications);
    QDir().mkpath(bin);
    writeFile(bin + q("/prusa-slicer"), "#!/bin/sh\n");
    QFile::setPermissions(bin + q("/prusa-slicer"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    writeFile(applications + q("/SuperSlicer.desktop"),
              "[Desktop Entry]\nType=Application\nExec=superslicer %F\nTryExec=prusa-slicer\n");
    // PATH belongs to the whole process, so the old value is kept and put back for the tests that
    // follow.
    const QByteArray path = qgetenv("PATH");
    // Now a fallback to the environment would find prusa-slicer, both as a program and as the
    // TryExec of the entry, and show up as a result.
    qputenv("PATH", bin.toLocal8Bit());

    // EXPECT lets the test run on after a failure, so PATH is restored in either case; an ASSERT
    // here would skip that.
    EXPECT_TRUE(SlicerBridge::detect({}, {}).isEmpty());
    // The entry is read this time, but its TryExec cannot be found in an empty search path, so it
    // does not count as installed.
    EXPECT_TRUE(SlicerBridge::detect({applications}, {}).isEmpty());
    qputenv("PATH", path);
}

namespace {

// Supplies a bridge with a temporary world: settings file, export folder, one small model, and
// counters for what the bridge asks of its surroundings. The temporary folder is declared first
// and so removed last, after the settings object whose file lies in it.
struct BridgeFixture : ::testing::Test {
    QTemporaryDir root;
    std::unique_ptr<QSettings> store;
    QString exports;
    QString model;
    int folderQuestions = 0;
    QString folderAnswer;
    QList<QStringList> launches;

    BridgeFixture()
    {
        test::ensureApplication();
        store = std::make_unique<QSettings>(root.filePath(q("settings.ini")), QSettings::IniFormat);
        exports = root.filePath(q("exports"));
        QDir().mkpath(exports);
        model = root.filePath(q("bracket.stl"));
        writeFile(model, "solid x\nendsolid x\n");
        // By default the folder question is answered with the export folder; a test clears this to
        // play a user who cancels.
        folderAnswer = exports;
    }

    // Returns a fresh set of hooks that a test may alter before it builds the bridge. The hooks
    // point back to the fixture, so the bridge must not outlive it.
    SlicerBridge::Environment environment()
    {
        SlicerBridge::Environment e;
        // No folders and no search path mean that no slicer is detected, so a test that needs one
        // passes it in or adds a folder.
        e.applicationFolders = QStringList{};
        e.searchPath = QStringList{};
        // Keeps the program and its arguments as one list and reports success without starting
        // anything.
        e.launch = [this](const QString& program, const QStringList& arguments) {
            launches.append(QStringList{program} + arguments);
            return true;
        };
        e.askForFolder = [this] {
            ++folderQuestions;
            return folderAnswer;
        };
        e.probeInterval = probe;
        return e;
    }

    // The program is the name in lower case: PrusaSlicer gives the command prusaslicer %F, which
    // is what the launch list is compared with.
    static SlicerBridge::ExternalSlicer slicer(const char* name)
    {
        return {q(name), q(name), QUrl(), {q(name).toLower(), q("%F")}};
    }
};

} // namespace

// Walks through the full cycle: launch, wait, replace by a second hand-off, find one file, then
// stay quiet.
TEST_F(BridgeFixture, HandOffLaunchesWatchesAndFindsOneFile)
{
    SlicerBridge bridge(*store, environment());
    int phaseChanges = 0;
    QObject::connect(&bridge, &SlicerBridge::phaseChanged, [&] { ++phaseChanges; });

    bridge.open(model, slicer("PrusaSlicer"));
    ASSERT_EQ(launches.size(), 1);
    // The %F has been replaced by the model's path as one argument.
    EXPECT_EQ(launches[0], (QStringList{q("prusaslicer"), model}));
    EXPECT_EQ(bridge.phase(), SlicerBridge::Phase::waiting(q("PrusaSlicer")));
    EXPECT_NE(bridge.watcher(), nullptr);
    // The answer to the folder question is stored, which is why the next hand-off can do without
    // asking.
    EXPECT_EQ(store->value(q(SlicerBridge::exportFolderKey)).toString(), exports);

    // A second hand-off replaces the first; the remembered folder is not asked again.
    bridge.open(model, slicer("OrcaSlicer"));
    // Still one question after two hand-offs.
    EXPECT_EQ(folderQuestions, 1);
    EXPECT_EQ(bridge.phase(), SlicerBridge::Phase::waiting(q("OrcaSlicer")));

    writeFile(exports + q("/bracket.gcode"), "G1 X1\n");
    // The file is reported from the event loop after the probes have run, so the test waits for
    // the phase rather than reading it at once.
    ASSERT_TRUE(test::waitUntil([&] { return bridge.phase().kind == SlicerBridge::Phase::Kind::found; }));
    EXPECT_EQ(bridge.phase(), SlicerBridge::Phase::found(exports + q("/bracket.gcode")));
    // The bridge lets go of its watcher when the file is found, and this is what keeps the later
    // export below from being noticed.
    EXPECT_EQ(bridge.watcher(), nullptr);

    // Found once: a later export is not reported without a new hand-off.
    bridge.setPhase(SlicerBridge::Phase::idle());
    writeFile(exports + q("/other.gcode"), "G1 X1\n");
    // Five probes, 200 ms, give a leftover watcher time to show itself.
    test::settle(probe * 5);
    EXPECT_EQ(bridge.phase(), SlicerBridge::Phase::idle());

    const int before = phaseChanges;
    bridge.cancel(); // idle without a watcher: nothing to notify
    EXPECT_EQ(phaseChanges, before);
}

TEST_F(BridgeFixture, CancelledFolderChoiceLaunchesNothingAndAGoneFolderIsAskedAgain)
{
    SlicerBridge bridge(*store, environment());
    // An empty answer stands for a cancelled folder dialog.
    folderAnswer.clear();
    bridge.open(model, slicer("PrusaSlicer"));
    EXPECT_TRUE(launches.isEmpty());
    EXPECT_EQ(bridge.phase(), SlicerBridge::Phase::idle());

    // A remembered folder that no longer exists is asked for again.
    store->setValue(q(SlicerBridge::exportFolderKey), root.filePath(q("deleted")));
    folderAnswer = exports;
    bridge.open(model, slicer("PrusaSlicer"));
    // One question was cancelled and the other was for the folder that is gone.
    EXPECT_EQ(folderQuestions, 2);
    EXPECT_EQ(launches.size(), 1);

    // Only a real file is handed over.
    bridge.open(root.filePath(q("missing.stl")), slicer("PrusaSlicer"));
    // A bare name is relative to the working directory, so it does not mean the model in the
    // temporary folder and is turned down like the missing file above.
    bridge.open(q("bracket.stl"), slicer("PrusaSlicer"));
    EXPECT_EQ(launches.size(), 1);
}

TEST_F(BridgeFixture, AFolderThatCannotBeWatchedIsShown)
{
    // The system refuses the watch (its inotify limit reached, say).
    auto e = environment();
    // A null watcher is how a refused watch is reported to the bridge.
    e.watch = [](const QString&, ExportFolderWatcher::OnFile) { return std::unique_ptr<ExportFolderWatcher>(); };
    SlicerBridge bridge(*store, e);
    // Created before the hand-off, so it has to follow the bridge's change rather than read the
    // state once at the start.
    MeshModeBanner banner(model, bridge, {});
    bridge.open(model, slicer("PrusaSlicer"));
    EXPECT_EQ(launches.size(), 1); // the slicer was asked all the same
    EXPECT_EQ(bridge.phase(), SlicerBridge::Phase::idle());
    // The phase alone cannot tell a refused watch from no hand-off, as both are idle; this flag
    // makes the difference.
    EXPECT_TRUE(bridge.watchFailed());
    EXPECT_EQ(banner.findChildren<QLabel*>().last()->text(), AppStrings::sliceWatchFailed(exports));
    // Cancelling clears the failure even though no watcher is running, and the banner returns to
    // its normal text.
    bridge.cancel();
    EXPECT_FALSE(bridge.watchFailed());
    EXPECT_EQ(banner.findChildren<QLabel*>().last()->text(), AppStrings::meshModeExplanation());
}

TEST(ExportFolderWatcher, ReportsNewCompleteFilesOnlyOnce)
{
    test::ensureApplication();
    QTemporaryDir folder;
    // Written before the watcher exists, so it belongs to the files already known at the start.
    writeFile(folder.filePath(q("old.gcode")), "G1\n");
    QStringList reported;
    // The callback keeps just the file name, because the temporary folder's path differs from run
    // to run.
    auto watcher = ExportFolderWatcher::create(
        folder.path(), [&](const QString& path) { reported.append(QFileInfo(path).fileName()); }, probe);
    ASSERT_NE(watcher, nullptr);

    // A file present before is never reported, even rewritten.
    writeFile(folder.filePath(q("old.gcode")), "G1 X2\n");
    // Written under a temporary name, then renamed: reported once, under its final name.
    writeFile(folder.filePath(q("part.gcode.tmp")), "G1 X1\n");
    // The rename puts a complete file under a name that counts; the earlier name ends in tmp and
    // is no candidate.
    ASSERT_TRUE(QFile::rename(folder.filePath(q("part.gcode.tmp")), folder.filePath(q("part.gcode"))));
    // Upper-case extension counts; a model does not; an empty file never is.
    writeFile(folder.filePath(q("PLATE.3MF")), "PK");
    // Written next to the real exports, so it passes through the same probes and is turned down
    // for its extension.
    writeFile(folder.filePath(q("model.stl")), "solid");
    writeFile(folder.filePath(q("empty.gcode")), "");
    // A FIFO is never measured (opening it would block).
    ASSERT_EQ(::mkfifo(folder.filePath(q("pipe.gcode")).toLocal8Bit().constData(), 0600), 0);

    ASSERT_TRUE(test::waitUntil([&] { return reported.size() >= 2; }));
    // Two reports are expected, and six further probes leave time for a wrong third one to arrive.
    test::settle(probe * 6);
    // The order of arrival is not fixed. Sorting compares character codes, so the capitals of
    // PLATE.3MF come before part.gcode.
    reported.sort();
    EXPECT_EQ(reported, (QStringList{q("PLATE.3MF"), q("part.gcode")}));

    // Deleted and created again under the same name: not reported again.
    QFile::remove(folder.filePath(q("part.gcode")));
    // Names already reported stay remembered after the file is deleted, so the count below remains
    // at two.
    writeFile(folder.filePath(q("part.gcode")), "G1 X3\n");
    test::settle(probe * 6);
    EXPECT_EQ(reported.size(), 2);

    // After stop, nothing more.
    watcher->stop();
    writeFile(folder.filePath(q("late.gcode")), "G1\n");
    test::settle(probe * 6);
    EXPECT_EQ(reported.size(), 2);
}

// Checks that a file is held back while its size still changes, then which names count as exports
// at all.
TEST(ExportFolderWatcher, GrowingFileIsReportedOnceStableAndCandidatesFollowTheExtension)
{
    test::ensureApplication();
    QTemporaryDir folder;
    QStringList reported;
    // A growing file must change size between two probes: the probe here is long and the steps
    // short, so that a machine under load cannot stretch a step past a probe.
    constexpr auto slowProbe = 500ms;
    auto watcher = ExportFolderWatcher::create(
        folder.path(), [&](const QString& path) { reported.append(path); }, slowProbe);
    ASSERT_NE(watcher, nullptr);
    QFile growing(folder.filePath(q("big.gcode")));
    ASSERT_TRUE(growing.open(QIODevice::WriteOnly));
    for (int i = 0; i < 8; ++i) {
        growing.write(QByteArray(1000, 'G'));
        // Pushes the bytes out of Qt's buffer, so the size seen on disk really grows with each
        // step.
        growing.flush();
        // Each step lasts 50 ms, a tenth of the 500 ms probe.
        test::settle(slowProbe / 10);
        EXPECT_TRUE(reported.isEmpty()) << "reported while still growing, step " << i;
    }
    growing.close();
    ASSERT_TRUE(test::waitUntil([&] { return !reported.isEmpty(); }));
    EXPECT_EQ(reported, QStringList{folder.filePath(q("big.gcode"))});

    // The extension is compared without regard to case.
    for (const char* name : {"a.gcode", "b.GCO", "c.g", "d.3mf", "e.GCODE"})
        EXPECT_TRUE(ExportFolderWatcher::isCandidate(q(name))) << name;
    // Only the last extension counts, so a.gcode.tmp is refused, and the bare word gcode has no
    // extension.
    for (const char* name : {"a.stl", "a.gcode.tmp", "gcode", "a.txt"})
        EXPECT_FALSE(ExportFolderWatcher::isCandidate(q(name))) << name;
    // A folder that does not exist gives a null watcher, so a caller has to check the result
    // before using it.
    EXPECT_EQ(ExportFolderWatcher::create(folder.filePath(q("missing")), {}, probe), nullptr);
}

// Takes the banner from its resting state through waiting and found back to idle, then opens a
// file by hand.
TEST_F(BridgeFixture, BannerFollowsTheHandOff)
{
    auto e = environment();
    QTemporaryDir applications;
    writeFile(applications.filePath(q("PrusaSlicer.desktop")),
              "[Desktop Entry]\nType=Application\nName=PrusaSlicer\nExec=prusa-slicer %F\n");
    writeFile(applications.filePath(q("com.ultimaker.cura.desktop")),
              "[Desktop Entry]\nType=Application\nName=Cura\nExec=cura %F\n");
    e.applicationFolders = QStringList{applications.path()};
    SlicerBridge bridge(*store, e);
    QStringList opened;
    MeshModeBanner banner(model, bridge, [&](const QString& path) { opened.append(path); });
    banner.resize(900, 60);
    // The status text is taken as the last label in the banner, so a label added after it would
    // break this lookup here and in the watch failure test.
    auto* status = banner.findChildren<QLabel*>().last();
    // The object names tie this test to the banner: findChild() gives null for a name that has
    // changed.
    auto* sliceIn = banner.findChild<QPushButton*>(q("meshModeSliceIn"));
    auto* openGcode = banner.findChild<QPushButton*>(q("meshModeOpenGcode"));
    auto* open = banner.findChild<QPushButton*>(q("sliceOpen"));
    auto* dismiss = banner.findChild<QPushButton*>(q("sliceDismiss"));

    EXPECT_EQ(status->text(), AppStrings::meshModeExplanation());
    // The banner is not shown in this test, so isVisible() would be false for all its children.
    // isHidden() tells whether the banner itself hid the button.
    EXPECT_FALSE(sliceIn->isHidden());
    ASSERT_EQ(sliceIn->menu()->actions().size(), 2);
    EXPECT_EQ(sliceIn->menu()->actions()[0]->text(), q("PrusaSlicer"));
    // The menu's arrow has room of its own beside the whole text.
    const int arrow = sliceIn->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, sliceIn);
    EXPECT_GE(sliceIn->sizeHint().width(), sliceIn->fontMetrics().horizontalAdvance(sliceIn->text()) + arrow);
    EXPECT_FALSE(openGcode->isHidden());
    EXPECT_TRUE(open->isHidden());

    // The second action is Cura, as the menu keeps the bridge's order, and the status names it as
    // the bridge's table does, not by the entry's shorter name.
    sliceIn->menu()->actions()[1]->trigger();
    EXPECT_EQ(status->text(), AppStrings::sliceWaiting(q("UltiMaker Cura")));
    EXPECT_FALSE(sliceIn->isHidden()); // another slicer can still be chosen

    writeFile(exports + q("/bracket.gcode"), "G1\n");
    ASSERT_TRUE(test::waitUntil([&] { return !open->isHidden(); }));
    EXPECT_EQ(status->text(), AppStrings::sliceReady(q("bracket.gcode")));
    EXPECT_TRUE(sliceIn->isHidden());
    EXPECT_TRUE(openGcode->isHidden());
    // Opening passes the path to the callback and ends the hand-off, so the bridge is idle and the
    // dismiss button is gone.
    open->click();
    EXPECT_EQ(opened, QStringList{exports + q("/bracket.gcode")});
    EXPECT_EQ(bridge.phase(), SlicerBridge::Phase::idle());
    EXPECT_TRUE(dismiss->isHidden());

    // By hand: the panel starts in the model's folder; cancelling changes nothing.
    QString startedIn;
    // Stands in for the file dialog, which would block the test. It notes the starting folder and
    // returns an empty path, as a cancelled dialog does.
    banner.setFileChooser([&](QWidget*, const QString& folder) {
        startedIn = folder;
        return QString();
    });
    openGcode->click();
    EXPECT_EQ(startedIn, root.path());
    // Still the one file from the hand-off: the cancelled choice must not reach the callback.
    EXPECT_EQ(opened.size(), 1);
}

// The fixture's environment lists no folders, so nothing is detected and the slicer button is
// hidden, leaving the button for opening a file.
TEST_F(BridgeFixture, BannerWithoutSlicersOffersOnlyTheFile)
{
    SlicerBridge bridge(*store, environment());
    MeshModeBanner banner(model, bridge, {});
    EXPECT_TRUE(banner.findChild<QPushButton*>(q("meshModeSliceIn"))->isHidden());
    EXPECT_FALSE(banner.findChild<QPushButton*>(q("meshModeOpenGcode"))->isHidden());
}

// Pictures of the banner in each state over the STL fixture, kept among the test artefacts.
TEST_F(BridgeFixture, BannerPictures)
{
    // The macro has to be a string literal, because it is joined with the file name at compile
    // time.
    const QString stl = q(STRATAVUE_FIXTURES_DIR "/cube20.stl");
    ASSERT_TRUE(QFileInfo::exists(stl)) << "missing fixture " << stl.toStdString();
    auto e = environment();
    QTemporaryDir applications;
    writeFile(applications.filePath(q("PrusaSlicer.desktop")),
              "[Desktop Entry]\nType=Application\nName=PrusaSlicer\nExec=prusa-slicer %F\n");
    e.applicationFolders = QStringList{applications.path()};
    bool refuseWatch = false;
    // Reads refuseWatch by reference, so the same bridge can be allowed to watch at first and be
    // refused later.
    e.watch = [&](const QString& folder, ExportFolderWatcher::OnFile onFile) {
        return refuseWatch ? nullptr : ExportFolderWatcher::create(folder, std::move(onFile), probe);
    };
    SlicerBridge bridge(*store, e);
    MeshModeBanner banner(stl, bridge, {});
    banner.resize(820, banner.sizeHint().height());
    banner.show();
    auto keep = [&](const char* name) {
        // A layout whose height does not depend on its width answers -1 here, and then the size
        // hint gives the height. It is worked out again for each picture, as the texts and buttons
        // change with the state.
        banner.resize(820, banner.heightForWidth(820) > 0 ? banner.heightForWidth(820) : banner.sizeHint().height());
        // Lets the new size and layout take effect before the picture is taken.
        QCoreApplication::processEvents();
        test::keepPicture(banner.grab().toImage(), q("StratavueApp"), q("mesh-banner-") + q(name));
    };
    keep("idle");
    // The one slicer detected from the folder above; value(0) gives an empty one instead of
    // failing if the list is empty.
    bridge.open(model, bridge.installed().value(0));
    keep("waiting");
    writeFile(exports + q("/cube20.gcode"), "G1\n");
    // The picture of the found state must wait until the watcher has reported the file.
    ASSERT_TRUE(test::waitUntil([&] { return bridge.phase().kind == SlicerBridge::Phase::Kind::found; }));
    keep("found");
    // Set before the next hand-off, since the bridge asks for a new watcher when it opens a model.
    refuseWatch = true;
    bridge.open(model, bridge.installed().value(0));
    keep("watch-failed");
}
