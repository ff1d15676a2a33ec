// A document window on an X server with its OpenGL scene (software Mesa under Xvfb), on a generated
// print big enough for drawing to matter and small enough for every run: how long the GUI thread
// is held while the print opens and the view redraws in full, and what the view shows under a sheet.
#include "Stratavue/Analysis/AnalysisViewModel.h"
#include "Stratavue/Documents/DocumentSession.h"
#include "Stratavue/Documents/DocumentSheets.h"
#include "Stratavue/Documents/DocumentWindow.h"
#include "Stratavue/Documents/DocumentWorkspace.h"
#include "Stratavue/Documents/GoToLayerSheet.h"
#include "Stratavue/Documents/WindowStateStore.h"
#include "Stratavue/Model/InMemoryKeyStore.h"
#include "Stratavue/Model/PrintJournal.h"
#include "Stratavue/Model/StudioSettings.h"
#include "Stratavue/Player/DocumentViewState.h"
#include "Stratavue/Player/PlaybackViewModel.h"
#include "Stratavue/Player/PlayerController.h"
#include "Stratavue/Scene/ScenePreview.h"

#include "tests/support/ManagerFrame.h"
#include "tests/support/SettledGrab.h"
#include "tests/support/TemporarySettings.h"
#include "tests/support/TestApplication.h"
#include "tests/support/TestArtifacts.h"

#include <QDialog>
#include <QGuiApplication>
#include <QMargins>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <string>

using namespace stratavue;

namespace {

using Clock = std::chrono::steady_clock;

// `layers` layers 0.2 mm apart, each a three-turn spiral of `movesPerLayer` short extruding moves
// around a 40 mm round part whose radius swings a little from layer to layer.
SharedBytes generatedPrint(int layers, int movesPerLayer)
{
    std::string text = "G21\nG90\nM83\n";
    text.reserve(std::size_t(layers) * std::size_t(movesPerLayer) * 34);
    char line[96];
    for (int layer = 0; layer < layers; ++layer) {
        const double z = 0.2 * (layer + 1);
        std::snprintf(line, sizeof line, ";LAYER_CHANGE\n;Z:%.2f\nG1 Z%.2f F600\n", z, z);
        text += line;
        const double radius = 20.0 + 2.0 * std::sin(layer * 0.05);
        for (int i = 0; i <= movesPerLayer; ++i) {
            const double turn = 3.0 * i / movesPerLayer;
            const double r = radius - 0.45 * turn;
            std::snprintf(
                line, sizeof line, "G1 X%.3f Y%.3f E%.4f F%d\n", 110.0 + r * std::cos(2.0 * std::numbers::pi * turn),
                110.0 + r * std::sin(2.0 * std::numbers::pi * turn), i == 0 ? 0.0 : 0.02, i == 0 ? 9000 : 1800);
            text += line;
        }
    }
    const auto* first = reinterpret_cast<const std::byte*>(text.data());
    return SharedBytes(std::vector<std::byte>(first, first + text.size()));
}

// The longest the GUI thread left a 10 ms timer waiting, and how much of that went to the
// scene view's own OpenGL work.
class StallProbe : public QObject {
public:
    struct Figures {
        double longestMs = 0.0;
        double longestOutsideDrawingMs = 0.0;
        double longestFrameMs = 0.0;
        double viewWorkMs = 0.0; // all of the view's work together
    };
    Figures figures;

    StallProbe()
    {
        ticker_.setTimerType(Qt::PreciseTimer);
        ticker_.setInterval(10);
        connect(&ticker_, &QTimer::timeout, this, [this] { tick(); });
        last_ = Clock::now();
        ticker_.start();
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~StallProbe() override { QCoreApplication::instance()->removeEventFilter(this); }

    // Starts a new measurement from now.
    void reset()
    {
        figures = {};
        drawingMs_ = 0.0;
        last_ = Clock::now();
    }

protected:
    // The view's OpenGL work: its paints, the slices it draws between paints (queued calls), and its
    // resizes, which make its context (compiling the renderer's shaders) and framebuffer and draw
    // there and then.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The view's slices between paints come from a timer of its own.
        auto* view = qobject_cast<ScenePreview*>(watched);
        if (view == nullptr && qobject_cast<QTimer*>(watched) != nullptr)
            view = qobject_cast<ScenePreview*>(watched->parent());
        const QEvent::Type type = event->type();
        const bool viewWork =
            type == QEvent::Paint || type == QEvent::Resize || type == QEvent::MetaCall || type == QEvent::Timer;
        if (view == nullptr || !viewWork || inView_)
            return false;
        inView_ = true;
        const auto start = Clock::now();
        watched->event(event);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        inView_ = false;
        drawingMs_ += ms;
        figures.viewWorkMs += ms;
        figures.longestFrameMs = std::max(figures.longestFrameMs, ms);
        return true;
    }

private:
    void tick()
    {
        const auto now = Clock::now();
        const double gap = std::chrono::duration<double, std::milli>(now - last_).count();
        figures.longestMs = std::max(figures.longestMs, gap);
        figures.longestOutsideDrawingMs = std::max(figures.longestOutsideDrawingMs, gap - drawingMs_);
        last_ = now;
        drawingMs_ = 0.0;
    }

    QTimer ticker_;
    Clock::time_point last_;
    double drawingMs_ = 0.0;
    bool inView_ = false;
};

struct BigPrintWindow : ::testing::Test {
    test::TemporaryStore store;
    InMemoryKeyStore keys;
    std::unique_ptr<StudioSettings> settings;
    std::unique_ptr<PrintJournal> journal;
    InMemoryWindowStateStore windowStates;

    void SetUp() override
    {
        test::ensureApplicationUntilExit();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (xvfb-run with QT_QPA_PLATFORM=xcb)";
        settings = std::make_unique<StudioSettings>(*store.settings, keys);
        journal = std::make_unique<PrintJournal>(store.path(QStringLiteral("journal.json")));
    }

    DocumentWindow* open(SharedBytes text, const QString& name, bool analyses)
    {
        settings->setAnalyzesOnOpen(analyses);
        PrintJobDocument document;
        document.path = store.path(name);
        document.displayName = name;
        document.data = std::move(text);
        document.isRead = true;
        DocumentWindow::Environment environment;
        environment.settings = settings.get();
        environment.journal = journal.get();
        environment.windowStates = &windowStates;
        environment.store = store.settings.get();
        auto* window = new DocumentWindow(std::move(document), std::move(environment));
        window->resize(1280, 720);
        window->show();
        return window;
    }

    static ScenePreview* preview(DocumentWindow* window) { return window->workspace()->scenePreview(); }

    // The view has drawn its full frame and nothing since for a while.
    static bool waitForRest(DocumentWindow* window, std::chrono::seconds timeout)
    {
        std::uint64_t frames = 0;
        int quiet = 0;
        return test::waitUntil(
            [&] {
                ScenePreview* view = preview(window);
                if (view == nullptr || view->framesDrawn() == 0 || view->isInteractive() ||
                    !view->showsCompletePicture()) {
                    quiet = 0;
                    return false;
                }
                quiet = view->framesDrawn() == frames ? quiet + 1 : 0;
                frames = view->framesDrawn();
                test::settle(std::chrono::milliseconds(100));
                return quiet >= 5;
            },
            timeout);
    }
};

} // namespace

// 400 layers of 750 moves (300,000 segments): the window opens the print, analyses it, rests, then
// draws it again in full after a camera move. The view's work comes in pieces: none holds the GUI
// thread for anything near the whole picture's cost, and nothing does while it redraws. The longest
// stalls are reported; how short they are is the opening benchmark's to measure.
TEST_F(BigPrintWindow, OpeningAndAFullRedrawHoldTheGuiThreadBrieflyOnX11)
{
    SharedBytes text = generatedPrint(400, 750);
    const auto probe = std::make_unique<StallProbe>();
    QPointer<DocumentWindow> window = open(std::move(text), QStringLiteral("grand.gcode"), true);
    ASSERT_TRUE(
        test::waitUntil([&] { return window->analysis() && window->analysis()->report(); }, std::chrono::seconds(300)));
    ASSERT_TRUE(waitForRest(window, std::chrono::seconds(120)));
    ASSERT_NE(preview(window), nullptr);
    EXPECT_GE(window->playerController()->job().segmentCount(), 300'000u);
    const std::uint64_t framesOpening = preview(window)->framesDrawn();
    const StallProbe::Figures opening = probe->figures;
    std::printf("[ MEASURED ] opening: longest GUI-thread stall %.0f ms, of which outside the view's own work %.0f ms; "
                "longest piece of the view's work %.0f ms; pictures shown: %llu\n",
                opening.longestMs, opening.longestOutsideDrawingMs, opening.longestFrameMs,
                static_cast<unsigned long long>(framesOpening));

    // A full redraw of the same print: the view turned, then resting again.
    probe->reset();
    window->viewState()->setViewpoint(Viewpoint::front);
    ASSERT_TRUE(waitForRest(window, std::chrono::seconds(120)));
    EXPECT_GT(preview(window)->framesDrawn(), framesOpening);
    std::printf("[ MEASURED ] full redraw: longest GUI-thread stall %.0f ms; longest piece of the view's work %.0f ms; "
                "all of the view's work %.0f ms\n",
                probe->figures.longestMs, probe->figures.longestFrameMs, probe->figures.viewWorkMs);
    RecordProperty("openingLongestStallMs", static_cast<int>(opening.longestMs));
    RecordProperty("openingLongestViewWorkMs", static_cast<int>(opening.longestFrameMs));
    RecordProperty("redrawLongestStallMs", static_cast<int>(probe->figures.longestMs));

    // Load slows every piece alike: the redraw came in pieces, none near the whole picture's cost (once
    // that cost is a few slices' worth; a fast renderer may draw the picture at once).
    if (probe->figures.viewWorkMs > 200.0) {
        EXPECT_LT(probe->figures.longestFrameMs, probe->figures.viewWorkMs / 2.0) << "the redraw came in one piece";
    }
    delete window.data();
}

// The go-to-layer sheet over the window, opened as the print has just arrived (no picture drawn
// yet) and again at rest: the scene behind goes on drawing and keeps its picture of the print, and
// the sheet draws itself. Kept as screen pictures (with a window manager in the users' screen run).
TEST_F(BigPrintWindow, TheSceneKeepsItsPictureUnderTheGoToLayerSheetOnX11)
{
    const QString mode = qEnvironmentVariable("STRATAVUE_SCREEN_MODE", QStringLiteral("bare"));
    QPointer<DocumentWindow> window = open(generatedPrint(120, 400), QStringLiteral("tour.gcode"), false);
    ASSERT_TRUE(test::waitUntil([&] { return window && window->playerController(); }, std::chrono::seconds(60)));
    PlayerController& controller = *window->playerController();
    controller.playback().setPosition(0.6);

    for (const char* when : {"arriving", "resting"}) {
        SCOPED_TRACE(when);
        if (std::string(when) == "resting") {
            ASSERT_TRUE(waitForRest(window, std::chrono::seconds(60)));
        }
        window->viewState()->setShowingGoToLayer(true);
        auto* sheet = qobject_cast<GoToLayerSheet*>(window->sheets().openSheet());
        ASSERT_NE(sheet, nullptr);
        // The view builds its pictures under the open sheet, over several turns.
        ASSERT_TRUE(waitForRest(window, std::chrono::seconds(60)));
        const QImage screen = test::settledScreenGrab(QGuiApplication::primaryScreen());
        test::keepPicture(screen, QStringLiteral("StratavueDocuments"),
                          QStringLiteral("go-to-layer-over-scene-%1-%2").arg(QLatin1String(when), mode));
        ScenePreview* view = preview(window);
        ASSERT_NE(view, nullptr);
        // Under a window manager the sheet has the manager's frame too (a title bar, borders), whose size
        // Qt learns late, on a loaded machine after the grab: the manager's own word on it is asked.
        QRect sheetOnScreen = sheet->frameGeometry();
        if (mode == QLatin1String("wm")) {
            const std::optional<QMargins> frame = test::managerFrame(*sheet);
            ASSERT_TRUE(frame.has_value()) << "the window manager never framed the sheet";
            sheetOnScreen = sheet->geometry().marginsAdded(*frame);
        }
        EXPECT_TRUE(test::hasDrawing(screen.copy(sheetOnScreen.intersected(screen.rect())))) << "the sheet drew";
        sheet->reject();
        ASSERT_TRUE(test::waitUntil([&] { return window->sheets().openSheet() == nullptr; }));
        ASSERT_TRUE(waitForRest(window, std::chrono::seconds(60)));
        const QImage after = test::settledScreenGrab(QGuiApplication::primaryScreen());

        // Around the sheet, the view showed what it shows once the sheet is gone: its picture of the
        // print, not an empty plate or an earlier frame.
        const QRect viewOnScreen(view->mapToGlobal(QPoint(0, 0)), view->size());
        const auto around = [&](QImage picture) {
            picture = picture.copy(viewOnScreen).convertToFormat(QImage::Format_RGB32);
            QPainter painter(&picture);
            painter.fillRect(sheetOnScreen.translated(-viewOnScreen.topLeft()), Qt::black);
            return picture;
        };
        // Within a small share: an exact comparison failed, rarely, in the suite's heaviest minute,
        // while an empty plate or an earlier frame differs over much of the view. Whatever differs,
        // the picture after is kept to be looked at.
        const QImage kept = around(screen);
        const QImage shown = around(after);
        int differing = 0;
        QRect where;
        for (int y = 0; y < kept.height(); ++y) {
            for (int x = 0; x < kept.width(); ++x) {
                if (kept.pixel(x, y) != shown.pixel(x, y)) {
                    ++differing;
                    where |= QRect(x, y, 1, 1);
                }
            }
        }
        if (differing > 0) {
            test::keepPicture(after, QStringLiteral("StratavueDocuments"),
                              QStringLiteral("go-to-layer-closed-%1-%2").arg(QLatin1String(when), mode));
        }
        EXPECT_LT(differing, kept.width() * kept.height() / 200)
            << "the scene kept its picture under the sheet: " << differing << " pixels differ, within (" << where.x()
            << ", " << where.y() << ") " << where.width() << " × " << where.height()
            << " of the view; the region of the sheet left out (" << sheetOnScreen.x() << ", " << sheetOnScreen.y()
            << ") " << sheetOnScreen.width() << " × " << sheetOnScreen.height() << " on the screen, the view's ("
            << viewOnScreen.x() << ", " << viewOnScreen.y() << ")";
        EXPECT_TRUE(test::hasDrawing(after.copy(viewOnScreen)));
    }
    delete window.data();
}
