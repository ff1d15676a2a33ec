/*
 * Tests how example prints are found under a list of root folders, which files the open panel
 * offers, and how a file size is worded. The lookup tests lay out temporary folders through Root
 * and compare the ids, paths and byte counts that come back. The panel tests build a whole
 * StratavueApp for each test and either replace the file chooser with a lambda or clear it so that
 * a real QFileDialog runs. That dialog blocks its caller, so whatever must happen while it shows
 * is queued on a zero timer before the call.
 */
#include "Stratavue/App/StratavueApp.h"
#include "Stratavue/Documents/DocumentCommands.h"
#include "Stratavue/Documents/DocumentController.h"
#include "Stratavue/Documents/DocumentWindow.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/InMemoryKeyStore.h"
#include "Stratavue/Model/PrintJobDocument.h"
#include "Stratavue/Player/PlayerController.h"
#include "Stratavue/Welcome/DocumentActions.h"
#include "Stratavue/Welcome/WelcomeStrings.h"

#include "WelcomeTestSupport.h"
#include "tests/support/TestAppEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>

namespace stratavue {
namespace {

namespace A = DocumentActions;

QString q(const char* text) { return QString::fromUtf8(text); }

// A failed open is reported but does not stop the test: the result is then empty, so two
// unreadable files would compare equal, yet the test has already failed.
QByteArray contents(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// A folder laid out like an installed share folder.
struct Root {
    // Removed with its content when the Root goes out of scope, so paths returned by put() hold no
    // longer than the Root does.
    QTemporaryDir folder;

    QString path() const { return folder.path(); }
    // Returns the full path so that a test can compare it with what the lookup finds. The default
    // content is 12 bytes long.
    QString put(const QString& relative, const QByteArray& bytes = "G1 X1 Y1 E1\n") const
    {
        const QString file = folder.filePath(relative);
        // QFile does not create missing folders, so "examples" has to exist before the file is
        // opened.
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file;
    }
};

TEST(DocumentActions, ExamplesAreListedInOrderWithTheirTitlesAndSizes)
{
    Root root;
    // The four sizes differ (1500, 3, 0 and 6 bytes), so a byte count given to the wrong example
    // shows up.
    const QString cube = root.put(q("examples/cube.gcode"), QByteArray(1500, 'x'));
    const QString tower = root.put(q("examples/temperature-tower.gcode"), "G1\n");
    const QString vase = root.put(q("examples/vase.gcode"), "");
    const QString box = root.put(q("examples/case.gcode"), "G1 X2\n");
    const QList<A::Example> examples = A::examples({root.path()});
    // Stops here on a wrong count, because the lines below index the list without a check.
    ASSERT_EQ(examples.size(), 4);
    // The order is neither that of the file names, where case.gcode would come first, nor that of
    // the ids, where "Boitier" would. The empty vase.gcode is still listed, with size 0.
    EXPECT_EQ(examples[0], (A::Example{q("Cube"), cube, 1500}));
    EXPECT_EQ(examples[1], (A::Example{q("Tour"), tower, 3}));
    EXPECT_EQ(examples[2], (A::Example{q("Vase"), vase, 0}));
    EXPECT_EQ(examples[3], (A::Example{q("Boitier"), box, 6}));
    EXPECT_EQ(examples[0].title(), AppStrings::exampleCube());
    EXPECT_EQ(examples[1].title(), AppStrings::exampleTower());
    EXPECT_EQ(examples[2].title(), AppStrings::exampleVase());
    EXPECT_EQ(examples[3].title(), AppStrings::exampleCase());
}

TEST(DocumentActions, ExampleLookupAcrossRoots)
{
    Root first;
    Root second;
    // One row of the table. layOut runs inside the loop, after the folders have been emptied,
    // while the root paths are fixed when the table is built.
    struct Case {
        const char* name;
        std::function<void()> layOut;
        QStringList roots;
        QStringList expectedIds;
        QStringList expectedFolders; // relative to the temporary folders: "first", "second", "first/examples"…
    };
    // Stays outside the clean-up in the loop, since no case writes to it.
    Root empty;
    const std::vector<Case> cases{
        {"nothing shipped", [] {}, {empty.path()}, {}, {}},
        {"no root at all", [] {}, {}, {}, {}},
        {"at the top of a root", [&] { first.put(q("vase.gcode")); }, {first.path()}, {q("Vase")}, {q("first")}},
        {"examples folder before the top",
         [&] {
             // The same name lies in both places, and one entry is expected: the one in the
             // examples folder.
             first.put(q("vase.gcode"));
             first.put(q("examples/vase.gcode"));
         },
         {first.path()},
         {q("Vase")},
         {q("first/examples")}},
        {"first root wins",
         [&] {
             // The tower lies in both roots and comes from the first, while the cube exists only
             // in the second. The cube is still listed first, because the order follows the
             // examples and not the roots: second/examples, then first/examples.
             first.put(q("examples/temperature-tower.gcode"));
             second.put(q("examples/temperature-tower.gcode"));
             second.put(q("examples/cube.gcode"));
         },
         {first.path(), second.path()},
         {q("Cube"), q("Tour")},
         {q("second/examples"), q("first/examples")}},
        {"missing root is passed over",
         [&] { second.put(q("case.gcode")); },
         {first.path() + q("/gone"), second.path()},
         {q("Boitier")},
         {q("second")}},
        {"a folder in place of a file is no example",
         [&] { QDir().mkpath(first.folder.filePath(q("examples/cube.gcode"))); },
         {first.path()},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files of the previous case must not leak into this one. removeRecursively() deletes the
        // folder itself too, so it is made again under the same path, which the table already
        // holds.
        for (Root* root : {&first, &second}) {
            QDir(root->path()).removeRecursively();
            QDir().mkpath(root->path());
        }
        c.layOut();
        const QList<A::Example> found = A::examples(c.roots);
        QStringList ids;
        QStringList folders;
        for (const A::Example& example : found) {
            ids.append(example.id);
            QString folder = QFileInfo(example.path).path();
            // Temporary folders have a new name on each run, so their paths are replaced by fixed
            // words: "<first>/examples/vase.gcode" is cut to its folder and becomes
            // "first/examples".
            folder.replace(first.path(), q("first"));
            folder.replace(second.path(), q("second"));
            folders.append(folder);
        }
        EXPECT_EQ(ids, c.expectedIds);
        EXPECT_EQ(folders, c.expectedFolders);
    }
    // An id that belongs to no example gives an empty optional instead of a default entry.
    EXPECT_FALSE(A::example(q("Sphere"), {first.path()}).has_value());
}

TEST(DocumentActions, ThisBuildFindsTheShippedExamples)
{
    test::ensureApplication();
    const QList<A::Example> examples = A::examples(A::defaultExampleRoots());
    ASSERT_EQ(examples.size(), 4);
    // In the order of the examples. The cube's source has another file name, so the test compares
    // contents and sizes instead of names.
    const char* fixtures[]{"cube-prusaslicer-0.2mm.gcode", "examples/temperature-tower.gcode", "examples/vase.gcode",
                           "examples/case.gcode"};
    for (int index = 0; index < 4; ++index) {
        SCOPED_TRACE(fixtures[index]);
        const QString fixture = QStringLiteral(STRATAVUE_FIXTURES_DIR "/") + QLatin1String(fixtures[index]);
        EXPECT_EQ(contents(examples[index].path), contents(fixture));
        EXPECT_EQ(examples[index].byteCount, QFileInfo(fixture).size());
    }
}

TEST(DocumentActions, OpenPanelOffersOnlyPrintFilesInAnyCase)
{
    EXPECT_EQ(A::openableTypes(), (QStringList{q("text/x.gcode"), q("model/stl"), q("model/3mf")}));
    const QStringList patterns = A::openablePatterns();
    // Five extensions, each in lower and upper case. All ten are found and the count is ten, so
    // the list holds nothing else; a mixed spelling such as "*.Gcode" has no pattern of its own.
    for (const char* pattern :
         {"*.gcode", "*.gco", "*.g", "*.stl", "*.3mf", "*.GCODE", "*.GCO", "*.G", "*.STL", "*.3MF"})
        EXPECT_TRUE(patterns.contains(q(pattern))) << pattern;
    EXPECT_EQ(patterns.size(), 10);
    EXPECT_EQ(A::openPanelFilter(), AppStrings::printFilesFilter(patterns.join(QLatin1Char(' '))));
}

struct PanelFixture : ::testing::Test {
    // Members are destroyed in reverse order, so the app goes before the store and the keys its
    // environment was made from.
    test::TemporaryStore store;
    InMemoryKeyStore keys;
    std::unique_ptr<StratavueApp> app;

    PanelFixture()
    {
        StratavueApp::Environment environment = test::temporaryEnvironment(store, keys);
        app = std::make_unique<StratavueApp>(environment);
    }
};

TEST_F(PanelFixture, RealPanelChoosesOneFileAndNoFolder)
{
    DocumentController& documents = app->documents();
    // An empty function takes away any replacement chooser, so chooseFile() shows the real dialog.
    documents.setFileChooser({});
    // Starts with a value the test does not expect, so the check below fails if the timer finds no
    // panel.
    QFileDialog::FileMode mode = QFileDialog::Directory;
    QStringList filters;
    int dialogs = 0;
    // Queued before the call below, which returns only once the panel is closed; the timer then
    // fires inside the panel's own event loop.
    QTimer::singleShot(0, app.get(), [&] {
        // A second request while the panel shows only fronts it.
        EXPECT_FALSE(A::chooseFile(documents).has_value());
        for (QWidget* widget : QApplication::topLevelWidgets())
            dialogs += qobject_cast<QFileDialog*>(widget) && widget->isVisible() ? 1 : 0;
        if (QFileDialog* panel = documents.openPanel()) {
            mode = panel->fileMode();
            filters = panel->nameFilters();
            // Closes the panel. With nobody there to answer it, the outer chooseFile() would
            // otherwise keep waiting.
            panel->reject();
        }
    });
    EXPECT_FALSE(A::chooseFile(documents).has_value());
    // Counts the visible file dialogs after the second request: 1 means that request opened no
    // dialog of its own.
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(mode, QFileDialog::ExistingFile);
    EXPECT_EQ(filters, QStringList{A::openPanelFilter()});
    EXPECT_TRUE(documents.documentWindows().isEmpty());
    // The document window's open command lists the same files (no plain text among them).
    EXPECT_EQ(AppStrings::printFilesFilter(PrintJobDocument::nameFilters().join(QLatin1Char(' '))),
              A::openPanelFilter());
}

// The comparison's open panel is the main one, with the same patterns: "PART.GCODE" shows.
TEST_F(PanelFixture, TheComparisonAsksWithTheMainOpenPanel)
{
    DocumentController& documents = app->documents();
    DocumentWindow* window =
        documents.openDocument(QStringLiteral(STRATAVUE_FIXTURES_DIR "/cube-prusaslicer-0.2mm.gcode"));
    ASSERT_NE(window, nullptr);
    // The player controller appears some time after openDocument() returns, so the test waits for
    // it before it uses the window's commands.
    ASSERT_TRUE(test::waitUntil([&] { return window->playerController() != nullptr; }));
    auto* commands = window->findChild<DocumentCommands*>();
    ASSERT_NE(commands, nullptr);
    documents.setFileChooser({});
    QStringList filters;
    QTimer::singleShot(0, app.get(), [&] {
        if (QFileDialog* panel = documents.openPanel()) {
            filters = panel->nameFilters();
            panel->reject();
        }
    });
    // Returns after the timer has rejected the panel, so filters is already filled when it is
    // checked.
    commands->action(DocumentCommand::compare)->trigger();
    EXPECT_EQ(filters, QStringList{A::openPanelFilter()});
    EXPECT_TRUE(filters.value(0).contains(q("*.GCODE")));
}

TEST_F(PanelFixture, ChosenFileIsReturnedNotOpened)
{
    DocumentController& documents = app->documents();
    // The chooser hands back two paths and the first one is returned. The test creates neither
    // file; the path comes back as it was given.
    documents.setFileChooser([](QWidget*) { return QStringList{q("/prints/a.gcode"), q("/prints/b.gcode")}; });
    EXPECT_EQ(A::chooseFile(documents), std::optional<QString>(q("/prints/a.gcode")));
    // An empty list stands for a cancelled panel and gives no value.
    documents.setFileChooser([](QWidget*) { return QStringList{}; });
    EXPECT_FALSE(A::chooseFile(documents).has_value());
    EXPECT_TRUE(documents.documentWindows().isEmpty());
}

TEST(DocumentActions, SizeTextOfTheMenu)
{
    test::ensureApplication();
    // A default-constructed QLocale takes the current default. The default is shared by the whole
    // process, so it is put back at the end for the tests that follow.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    EXPECT_FALSE(A::byteCountText(0).isEmpty());
    EXPECT_NE(A::byteCountText(1'255'358), A::byteCountText(640'022));
    // French writes a decimal comma. 1,255,358 bytes are 1.255 million, rounded to 1,3; with units
    // of 1024 × 1024 it would be 1.197, shown as 1,2. The check therefore fixes the unit as well
    // as the locale.
    EXPECT_TRUE(A::byteCountText(1'255'358).contains(q("1,3"))) << A::byteCountText(1'255'358).toStdString();
    QLocale::setDefault(before);
}

} // namespace
} // namespace stratavue
