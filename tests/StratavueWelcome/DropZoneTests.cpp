/*
 * Tests which of several dropped addresses the drop zone takes, how it looks during a drag, and
 * what its open button and example menu do. DropFixture builds the zone with callbacks that merely
 * record into opens, examples and dropped, so a test reads those members to see what the zone
 * asked for. Drags are played by sending Qt events straight to the widget: an enter, then a leave
 * or a drop. The menu is filled by emitting its aboutToShow signal.
 */
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Welcome/DocumentActions.h"
#include "Stratavue/Welcome/DropZone.h"
#include "Stratavue/Welcome/WelcomeStrings.h"

#include "WelcomeTestSupport.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <cstdlib>

#include <sys/stat.h>

namespace stratavue {
namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

struct DropFixture : ::testing::Test {
    test::Files files;
    QStringList dropped;
    QStringList examples;
    int opens = 0;

    // Qt widgets need a QApplication, so it is made sure of before any test body builds a zone.
    DropFixture() { test::ensureApplication(); }

    // The callbacks capture this fixture, so a zone must not outlive it; the tests keep theirs in
    // a local variable. The zone looks for its examples in the given roots.
    std::unique_ptr<DropZone> makeZone(const QStringList& roots = {})
    {
        DropZone::Actions actions;
        actions.onOpen = [this] { ++opens; };
        actions.onExample = [this](const QString& path) { examples.append(path); };
        actions.onDrop = [this](const QString& path) { dropped.append(path); };
        return std::make_unique<DropZone>(std::move(actions), roots);
    }

    QUrl local(const QString& name) const { return QUrl::fromLocalFile(files.path(name)); }
};

TEST_F(DropFixture, AcceptsTheFirstOpenableLocalFile)
{
    // These files really exist, so the cases below are decided on more than the name. "gone.gcode"
    // is deliberately not among them.
    for (const char* name :
         {"a.gcode", "b.stl", "c.3mf", "notes.txt", "part.GCO", "Bracket.G", "README", "manual.pdf", "print.gcode.pdf"})
        files.make(q(name));
    QDir().mkpath(files.path(q("prints")));
    QDir().mkpath(files.path(q("folder.gcode")));
    // A FIFO has an accepted extension but is no regular file, and opening one for reading can
    // block until somebody writes to it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(files.path(q("pipe.gcode"))).constData(), 0600), 0);

    struct Case {
        const char* name;
        QList<QUrl> urls;
        std::optional<QString> accepted;
    };
    // The first address that qualifies wins, and the ones before it are skipped without failing
    // the drop. Just the last extension counts: "print.gcode.pdf" is a PDF.
    const std::vector<Case> cases{
        {"three print files: the first",
         {local(q("a.gcode")), local(q("b.stl")), local(q("c.3mf"))},
         files.path(q("a.gcode"))},
        {"text, then G-code: the G-code", {local(q("notes.txt")), local(q("a.gcode"))}, files.path(q("a.gcode"))},
        {"upper-case extension", {local(q("part.GCO"))}, files.path(q("part.GCO"))},
        {"one-letter extension", {local(q("Bracket.G"))}, files.path(q("Bracket.G"))},
        {"STL", {local(q("b.stl"))}, files.path(q("b.stl"))},
        {"3MF", {local(q("c.3mf"))}, files.path(q("c.3mf"))},
        {"no extension", {local(q("README"))}, std::nullopt},
        {"a folder", {local(q("prints"))}, std::nullopt},
        {"a folder named like a print", {local(q("folder.gcode"))}, std::nullopt},
        {"a PDF", {local(q("manual.pdf"))}, std::nullopt},
        {"a PDF whose name holds .gcode", {local(q("print.gcode.pdf"))}, std::nullopt},
        {"a remote address", {QUrl(q("https://example.com/a.gcode"))}, std::nullopt},
        {"a FIFO", {local(q("pipe.gcode"))}, std::nullopt},
        {"a vanished file", {local(q("gone.gcode"))}, std::nullopt},
        {"nothing", {}, std::nullopt},
        {"remote first, then a local print",
         {QUrl(q("https://example.com/b.stl")), local(q("c.3mf"))},
         files.path(q("c.3mf"))},
    };
    auto zone = makeZone();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One zone serves all cases and dropped keeps growing, so it is emptied before each drop.
        dropped.clear();
        EXPECT_EQ(DropZone::acceptedFile(c.urls), c.accepted);
        // handleDrop() must agree with acceptedFile(): it returns true exactly when there is a
        // file to accept, and then the callback runs once with that path. For a refused drop the
        // callback does not run.
        EXPECT_EQ(zone->handleDrop(c.urls), c.accepted.has_value());
        EXPECT_EQ(dropped, c.accepted ? QStringList{*c.accepted} : QStringList{});
    }
}

TEST_F(DropFixture, DragOverHighlightsAndDropOpens)
{
    const QString print = files.make(q("cube.gcode"));
    auto zone = makeZone();
    // The sampled pixel (20, 200) and the event position (100, 100) have to lie inside the widget.
    zone->resize(600, 400);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(print)});

    // Inside the frame, away from its border and its children.
    const auto fillColour = [&zone] { return zone->grab().toImage().pixelColor(20, 200); };
    // Taken before any drag event, as the reference for both the highlight and the way back.
    const QColor resting = fillColour();

    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(zone.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(zone->isTargeted());
    // The fill turns to the accent while the drag hovers, and back when it leaves.
    const QColor accent = zone->palette().color(QPalette::Highlight);
    // Compares distances from the accent, summed over blue and red, and asks for a move towards
    // it, not for the exact accent. With an accent of red 0, blue 255 and a resting fill of 240
    // each, the resting distance is 15 + 240 = 255; a fill of red 200, blue 243 gives 12 + 200 =
    // 212 and passes.
    const auto towardsAccent = [&](const QColor& colour) {
        return std::abs(colour.blue() - accent.blue()) + std::abs(colour.red() - accent.red()) <
               std::abs(resting.blue() - accent.blue()) + std::abs(resting.red() - accent.red());
    };
    // Polls for up to two seconds, so the colour may change gradually.
    EXPECT_TRUE(QTest::qWaitFor([&] { return towardsAccent(fillColour()); }, 2000));
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(zone.get(), &leave);
    EXPECT_FALSE(zone->isTargeted());
    EXPECT_TRUE(QTest::qWaitFor([&] { return fillColour() == resting; }, 2000));

    // The leave above ended the first drag, so a second one is started before the drop.
    QCoreApplication::sendEvent(zone.get(), &enter);
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(zone.get(), &drop);
    EXPECT_FALSE(zone->isTargeted());
    EXPECT_TRUE(drop.isAccepted());
    // One entry after two drags: hovering and leaving did not open anything.
    EXPECT_EQ(dropped, QStringList{print});

    // Text without addresses is no target.
    QMimeData text;
    text.setText(q("G1 X1"));
    QDragEnterEvent textEnter(QPoint(100, 100), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(zone.get(), &textEnter);
    EXPECT_FALSE(textEnter.isAccepted());
    EXPECT_FALSE(zone->isTargeted());
}

TEST_F(DropFixture, OpenButtonAndExampleMenu)
{
    QTemporaryDir root;
    QDir().mkpath(root.filePath(q("examples")));
    // Two of the four known examples are present, so the menu must have two entries, the tower
    // before the case.
    for (const char* name : {"examples/temperature-tower.gcode", "examples/case.gcode"}) {
        QFile file(root.filePath(q(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(2048, 'G'));
    }
    auto zone = makeZone({root.path()});
    zone->openButton()->click();
    EXPECT_EQ(opens, 1);

    QMenu* menu = zone->exampleMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(zone->exampleButton()->menu(), menu);
    // Emitting the signal fills the menu as a real opening would, without a popup on the screen.
    emit menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 2);
    // The expected size comes from the same function as the menu's, so the test does not depend on
    // the locale.
    const QString size = DocumentActions::byteCountText(2048);
    EXPECT_EQ(menu->actions()[0]->text(), AppStrings::exampleEntry(AppStrings::exampleTower(), size));
    EXPECT_EQ(menu->actions()[1]->text(), AppStrings::exampleEntry(AppStrings::exampleCase(), size));
    // Triggering an entry hands the example's absolute path to the callback.
    menu->actions()[1]->trigger();
    EXPECT_EQ(examples, QStringList{QFileInfo(root.filePath(q("examples/case.gcode"))).absoluteFilePath()});

    // Looked up again at each opening: a file removed since is gone from the menu.
    QFile::remove(root.filePath(q("examples/temperature-tower.gcode")));
    emit menu->aboutToShow();
    EXPECT_EQ(menu->actions().size(), 1);
}

TEST_F(DropFixture, ExampleMenuWithoutExamplesIsPresentAndEmpty)
{
    QTemporaryDir empty;
    auto zone = makeZone({empty.path()});
    emit zone->exampleMenu()->aboutToShow();
    EXPECT_TRUE(zone->exampleMenu()->actions().isEmpty());
    // The button stays usable although its menu has nothing to offer.
    EXPECT_TRUE(zone->exampleButton()->isEnabled());
    EXPECT_EQ(zone->accessibleName(), AppStrings::dropZoneTitle());
}

} // namespace
} // namespace stratavue
