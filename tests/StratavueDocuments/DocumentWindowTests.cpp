#include "Stratavue/Documents/DocumentWindow.h"

#include "GcodeCore/Cancelled.h"
#include "GcodeCore/ParseError.h"
#include "GcodeCore/ParseWarning.h"
#include "GcodeRender/ColorRamp.h"
#include "Stratavue/Analysis/AnalysisViewModel.h"
#include "Stratavue/Analysis/RiskList.h"
#include "Stratavue/Comparison/ComparisonRequest.h"
#include "Stratavue/Documents/DocumentCommands.h"
#include "Stratavue/Documents/DocumentPhaseOverlay.h"
#include "Stratavue/Documents/DocumentSession.h"
#include "Stratavue/Documents/DocumentSheets.h"
#include "Stratavue/Documents/DocumentWorkspace.h"
#include "Stratavue/Documents/DocumentsStrings.h"
#include "Stratavue/Documents/FailureView.h"
#include "Stratavue/Documents/GcodePane.h"
#include "Stratavue/Documents/GcodePaneFailure.h"
#include "Stratavue/Documents/GoToLayerSheet.h"
#include "Stratavue/Documents/LayerEditRequest.h"
#include "Stratavue/Documents/LoadingView.h"
#include "Stratavue/Documents/WindowStateStore.h"
#include "Stratavue/Inspector/InspectorView.h"
#include "Stratavue/LayerEdit/LayerEditSheet.h"
#include "Stratavue/LayerEdit/LayerEditStrings.h"
#include "Stratavue/LayerEdit/LayerEditViewModel.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/DocumentSourceModel.h"
#include "Stratavue/Model/DurationText.h"
#include "Stratavue/Model/InMemoryKeyStore.h"
#include "Stratavue/Model/PrintJobSceneAdapter.h"
#include "Stratavue/Model/PrintJournal.h"
#include "Stratavue/Model/StudioSettings.h"
#include "Stratavue/Player/DocumentViewState.h"
#include "Stratavue/Player/PlaybackViewModel.h"
#include "Stratavue/Player/PlayerController.h"
#include "Stratavue/Scene/SceneEmptyNote.h"
#include "Stratavue/Scene/ScenePreview.h"
#include "Stratavue/Slicing/MeshModeBanner.h"
#include "Stratavue/Timeline/PlayerChrome.h"

#include "tests/support/Fixtures.h"
#include "tests/support/SettledGrab.h"
#include "tests/support/TemporarySettings.h"
#include "tests/support/TestApplication.h"
#include "tests/support/TestArtifacts.h"

#include <QAction>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_set>

using namespace stratavue;

namespace {

const QString cube = QStringLiteral(STRATAVUE_FIXTURES_DIR "/cube-prusaslicer-0.2mm.gcode");
const QString cubeModel = QStringLiteral(STRATAVUE_FIXTURES_DIR "/cube20.stl");
const QString cubePlate = QStringLiteral(STRATAVUE_FIXTURES_DIR "/cube-plate1.gcode.3mf");

// A load that waits until the test lets it go (or is stopped), then reads the file for real
// or fails as asked. Records that its thread has left.
struct HeldLoad {
    std::mutex mutex;
    std::condition_variable wake;
    bool released = false;
    std::optional<ParseError> failure;
    std::atomic<bool> started = false;
    std::atomic<bool> ended = false;

    void release(std::optional<ParseError> error = std::nullopt)
    {
        {
            std::lock_guard lock(mutex);
            failure = std::move(error);
            released = true;
        }
        wake.notify_all();
    }

    DocumentViewModel::StreamSource stream()
    {
        return [this](const SharedBytes& data, const std::filesystem::path& url,
                      const std::function<void(const ParseProgress&)>& onProgress, std::stop_token stop) {
            started = true;
            struct EndMark {
                std::atomic<bool>& ended;
                ~EndMark() { ended = true; }
            } mark{ended};
            std::optional<ParseError> error;
            {
                std::unique_lock lock(mutex);
                std::stop_callback onStop(stop, [this] { wake.notify_all(); });
                wake.wait(lock, [&] { return released || stop.stop_requested(); });
                if (stop.stop_requested())
                    throw Cancelled();
                error = failure;
            }
            if (error)
                throw *error;
            DocumentViewModel::loaderStream()(data, url, onProgress, stop);
        };
    }
};

struct WindowFixture : ::testing::Test {
    test::TemporaryStore store;
    InMemoryKeyStore keys;
    std::unique_ptr<StudioSettings> settings;
    std::unique_ptr<PrintJournal> journal;
    InMemoryWindowStateStore windowStates;
    int openAnotherCalls = 0;
    QString chosenFile;
    std::vector<ComparisonRequest> comparisons;
    QStringList openedPrintFiles;
    // What the windows' sessions are made with, when no load is held.
    std::function<void(DocumentSession::Options&)> sessionOptions;

    WindowFixture()
    {
        test::ensureApplication();
        settings = std::make_unique<StudioSettings>(*store.settings, keys);
        settings->setAnalyzesOnOpen(false);
        journal = std::make_unique<PrintJournal>(store.path(QStringLiteral("journal.json")));
    }

    DocumentWindow* open(const QString& path, HeldLoad* held = nullptr)
    {
        return open(PrintJobDocument::open(path), held);
    }

    DocumentWindow* open(PrintJobDocument document, HeldLoad* held = nullptr)
    {
        DocumentWindow::Environment environment;
        environment.settings = settings.get();
        environment.journal = journal.get();
        environment.windowStates = &windowStates;
        environment.store = store.settings.get();
        environment.openAnotherFile = [this](QWidget*) { ++openAnotherCalls; };
        environment.openPrintFile = [this](const QString& file) { openedPrintFiles << file; };
        if (held) {
            environment.makeSession = [held] {
                DocumentSession::Options options;
                options.stream = held->stream();
                return std::make_unique<DocumentSession>(std::move(options));
            };
        } else if (sessionOptions) {
            environment.makeSession = [made = sessionOptions] {
                DocumentSession::Options options;
                made(options);
                return std::make_unique<DocumentSession>(std::move(options));
            };
        }
        // As the controller opens it: the window reads the bytes itself, off the GUI thread.
        auto* window = new DocumentWindow(std::move(document), std::move(environment));
        DocumentCommands::Services services;
        services.settings = settings.get();
        services.journal = journal.get();
        services.chooseFile = [this](QWidget*) { return chosenFile; };
        services.openComparison = [this](const ComparisonRequest& request) { comparisons.push_back(request); };
        new DocumentCommands(*window, window, std::move(services));
        window->show();
        return window;
    }

    static DocumentCommands* commandsFor(DocumentWindow* window)
    {
        return window->findChild<DocumentCommands*>(QString(), Qt::FindDirectChildrenOnly);
    }

    static bool waitForPlayer(DocumentWindow* window)
    {
        return test::waitUntil([window] { return window->playerController() != nullptr; });
    }
    static bool waitForText(DocumentWindow* window)
    {
        return test::waitUntil([window] { return window->session().source().lineStore() != nullptr; });
    }
};

} // namespace

// A print whose slicer gave no time: the title says the duration is computed, then shows the
// re-timed one, never the reader's clock.
TEST_F(WindowFixture, TheTitleWaitsForTheRecalculatedDuration)
{
    const QString path = store.path(QStringLiteral("cube.gcode"));
    ASSERT_TRUE(test::copyFixtureWithoutLines("cube-cura-0.2mm.gcode", ";TIME", QFile::encodeName(path).toStdString()));

    QPointer<DocumentWindow> window = open(path);
    ASSERT_TRUE(waitForPlayer(window));
    PlayerController* controller = window->playerController();
    ASSERT_EQ(controller->job().durationSource, PrintJob::DurationSource::computed);
    const QString reader = formattedDuration(controller->job().estimatedDuration);
    if (!controller->printDuration().isKnown()) {
        EXPECT_TRUE(window->windowTitle().endsWith(AppStrings::durationComputing()))
            << window->windowTitle().toStdString();
    }
    ASSERT_TRUE(test::waitUntil([&] { return controller->printDuration().isKnown(); }));
    const QString retimed = formattedDuration(controller->printDuration());
    ASSERT_NE(retimed, reader) << "a file that tells them apart";
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral(" · ") + retimed)) << window->windowTitle().toStdString();
    delete window.data();
}

TEST_F(WindowFixture, WorkspaceFollowsThePhaseOfTheDocument)
{
    HeldLoad held;
    QPointer<DocumentWindow> window = open(cube, &held);
    DocumentWorkspace* workspace = window->workspace();
    // Loading: the card, nothing else.
    EXPECT_EQ(workspace->phaseOverlay()->screen(), DocumentPhaseOverlay::Screen::loading);
    EXPECT_EQ(workspace->phaseOverlay()->loadingView()->statusLabel()->text(), QStringLiteral("Lecture du fichier…"));
    EXPECT_EQ(workspace->gcodePane(), nullptr);
    EXPECT_EQ(workspace->playerChrome(), nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("cube-prusaslicer-0.2mm.gcode"));
    EXPECT_EQ(window->playerToolbar(), nullptr);

    held.release();
    ASSERT_TRUE(waitForPlayer(window));
    ASSERT_TRUE(waitForText(window));
    EXPECT_EQ(workspace->phaseOverlay()->screen(), DocumentPhaseOverlay::Screen::nothing);
    ASSERT_NE(workspace->gcodePane(), nullptr);
    EXPECT_TRUE(workspace->gcodePane()->isVisible());
    ASSERT_NE(workspace->playerChrome(), nullptr);
    EXPECT_TRUE(workspace->playerChrome()->isVisible());
    EXPECT_NE(window->playerToolbar(), nullptr);
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("cube-prusaslicer-0.2mm.gcode — PrusaSlicer")))
        << window->windowTitle().toStdString();
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("couches")));

    // The pane follows its switch.
    window->viewState()->setShowsGcodePane(false);
    EXPECT_FALSE(workspace->gcodePane()->isVisible());
    window->viewState()->setShowsGcodePane(true);
    EXPECT_TRUE(workspace->gcodePane()->isVisible());
    delete window.data();
}

TEST_F(WindowFixture, ATextThatCannotBeReadShowsThePaneFailing)
{
    sessionOptions = [](DocumentSession::Options& options) {
        options.text = [](const SharedBytes&, bool) -> std::optional<SharedBytes> { throw std::bad_alloc(); };
    };
    QPointer<DocumentWindow> window = open(cube);
    ASSERT_TRUE(waitForPlayer(window));
    ASSERT_TRUE(test::waitUntil([&] { return window->session().source().isTextUnreadable(); }));
    DocumentWorkspace* workspace = window->workspace();
    EXPECT_FALSE(window->session().source().isLoading());
    EXPECT_EQ(workspace->gcodePane(), nullptr);
    GcodePaneFailure* failure = workspace->gcodePaneFailure();
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(failure->isVisible());
    EXPECT_EQ(failure->messageLabel()->text(), AppStrings::gcodeTextUnreadable());
    QCoreApplication::processEvents();
    EXPECT_EQ(failure->width(), GcodePane::idealWidth);
    EXPECT_EQ(workspace->phaseOverlay()->screen(), DocumentPhaseOverlay::Screen::nothing) << "the print still shows";

    // The pane's switch hides and shows it as it would the pane.
    QAction* paneSwitch = commandsFor(window)->action(DocumentCommand::gcodePane);
    ASSERT_TRUE(paneSwitch->isEnabled());
    paneSwitch->trigger();
    EXPECT_FALSE(failure->isVisible());
    paneSwitch->trigger();
    EXPECT_TRUE(failure->isVisible());
    delete window.data();
}

// On an X server with OpenGL, where colour changes are laid out on a worker: a change that cannot
// be laid out keeps the old colours drawn and says so over the scene until a later change is laid
// out. The window, with its text pane failing too, is kept as a picture. (The small cube's layers
// would all be laid out at once for the quick picture: here every layer goes to the worker.)
TEST_F(WindowFixture, FailedBackgroundWorkShowsInTheWindowOnX11)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display (xvfb-run with QT_QPA_PLATFORM=xcb)";
    auto layoutsFail = std::make_shared<std::atomic<bool>>(false);
    sessionOptions = [layoutsFail](DocumentSession::Options& options) {
        options.quickLayouts = false;
        options.text = [](const SharedBytes&, bool) -> std::optional<SharedBytes> { throw std::bad_alloc(); };
        options.layout = [layoutsFail](const SceneLayoutJob& job, std::stop_token stop) {
            if (*layoutsFail)
                throw std::bad_alloc();
            return job.run(stop);
        };
    };
    QPointer<DocumentWindow> window = open(cube);
    ASSERT_TRUE(waitForPlayer(window));
    ASSERT_TRUE(test::waitUntil([&] { return window->session().source().isTextUnreadable(); }));
    DocumentWorkspace* workspace = window->workspace();
    // The view is made once the window has laid itself out.
    ASSERT_TRUE(test::waitUntil([&] { return workspace->scenePreview() != nullptr; }));
    auto* drawn = dynamic_cast<PrintJobSceneAdapter*>(&window->session().document().scene());
    ASSERT_NE(drawn, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !drawn->scene().hasPendingLayouts(); }, 30000));
    EXPECT_EQ(workspace->layoutFailureNotice(), nullptr);

    layoutsFail->store(true);
    PlayerController& controller = *window->playerController();
    const std::uint64_t draws = drawn->scene().versions().layerDraws;
    controller.setColorMode(ColorMode::speed);
    ASSERT_TRUE(test::waitUntil(
        [&] { return workspace->layoutFailureNotice() && workspace->layoutFailureNotice()->isVisible(); }));
    EXPECT_EQ(workspace->layoutFailureNotice()->text(), AppStrings::sceneLayoutFailed());
    EXPECT_EQ(drawn->scene().versions().layerDraws, draws) << "the old layout stays drawn";
    EXPECT_FALSE(drawn->scene().hasPendingLayouts());
    // The view waits for no layout any more: it draws its picture at rest.
    ScenePreview* view = workspace->scenePreview();
    EXPECT_TRUE(test::waitUntil([&] { return !view->isInteractive() && view->showsCompletePicture(); },
                                std::chrono::seconds(30)));
    test::keepPicture(test::settledGrab(window), QStringLiteral("StratavueDocuments"),
                      QStringLiteral("document-background-failures"));

    layoutsFail->store(false);
    controller.setColorMode(ColorMode::movement);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !drawn->scene().hasPendingLayouts(); }, 30000));
    EXPECT_GT(drawn->scene().versions().layerDraws, draws);
    EXPECT_FALSE(workspace->layoutFailureNotice()->isVisible());
    delete window.data();
}

TEST_F(WindowFixture, AFailedLoadShowsItsErrorAndOffersAnotherFile)
{
    HeldLoad held;
    QPointer<DocumentWindow> window = open(cube, &held);
    held.release(ParseError::noPrintableMoves());
    DocumentPhaseOverlay* overlay = window->workspace()->phaseOverlay();
    ASSERT_TRUE(test::waitUntil([&] { return overlay->screen() == DocumentPhaseOverlay::Screen::failure; }));
    EXPECT_EQ(overlay->failureView()->messageLabel()->text(), AppStrings::message(ParseError::noPrintableMoves()));
    EXPECT_EQ(window->workspace()->playerChrome(), nullptr);
    EXPECT_EQ(window->playerController(), nullptr);
    overlay->failureView()->openAnotherButton()->click();
    EXPECT_EQ(openAnotherCalls, 1);
    delete window.data();
}

// The loading card's button cancels a load, never a finished document: once the card hides, it
// has given up the focus and a click that still reaches it does nothing.
TEST_F(WindowFixture, TheLoadingCardCannotCloseAFinishedWindow)
{
    HeldLoad held;
    QPointer<DocumentWindow> window = open(cube, &held);
    QPushButton* cancel = window->workspace()->phaseOverlay()->loadingView()->cancelButton();
    cancel->setFocus(); // as in a window that was never activated
    held.release();
    ASSERT_TRUE(waitForPlayer(window));
    EXPECT_NE(window->focusWidget(), cancel);
    cancel->click();
    QCoreApplication::processEvents();
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    delete window.data();
}

// The default window: the text pane and the inspector open at their ideal widths, the scene
// takes the rest.
TEST_F(WindowFixture, SideColumnsOpenAtTheirIdealWidths)
{
    QPointer<DocumentWindow> window = open(cube);
    ASSERT_TRUE(waitForPlayer(window));
    ASSERT_TRUE(waitForText(window));
    DocumentWorkspace* workspace = window->workspace();
    // The inspector is made on a turn of its own after the player.
    ASSERT_TRUE(test::waitUntil([&] { return workspace->inspector() != nullptr; }));
    ASSERT_NE(workspace->gcodePane(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->size(), QSize(1280, 800));
    EXPECT_EQ(workspace->inspector()->width(), 320);
    EXPECT_EQ(workspace->gcodePane()->width(), GcodePane::idealWidth);
    EXPECT_GE(workspace->sceneArea()->width(), DocumentWorkspace::minimumSceneWidth);
    delete window.data();
}

// A file that opened but could not be read: the failure screen names the file and says why in
// French, never with an error code or the whole path.
TEST_F(WindowFixture, AFileThatCannotBeReadIsNamedWithAFrenchReason)
{
    const QString vanished = store.path(QStringLiteral("disparu.gcode"));
    QFile file(vanished);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("G1 X1 Y1 E1\n");
    file.close();
    struct Case {
        const char* name;
        QString path;
        bool removeAfterOpening;
        QString message;
    };
    const Case cases[] = {
        {"gone between opening and reading", vanished, true,
         QStringLiteral("Fichier illisible\u00a0: disparu.gcode (il n’existe pas ou plus à cet endroit)")},
        // A regular file whose reading fails with an input/output error.
        {"a read that fails", QStringLiteral("/proc/self/mem"), false,
         QStringLiteral("Fichier illisible\u00a0: mem (le système n’a pas pu le lire)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrintJobDocument document = PrintJobDocument::open(c.path);
        if (c.removeAfterOpening) {
            ASSERT_TRUE(QFile::remove(c.path));
        }
        QPointer<DocumentWindow> window = open(std::move(document));
        DocumentPhaseOverlay* overlay = window->workspace()->phaseOverlay();
        ASSERT_TRUE(test::waitUntil([&] { return overlay->screen() == DocumentPhaseOverlay::Screen::failure; }));
        EXPECT_EQ(overlay->failureView()->messageLabel()->text(), c.message);
        delete window.data();
    }
}

// A slicer's binary G-code is named in the window with what to export instead.
TEST_F(WindowFixture, BinaryGcodeIsNamedWithWhatToDo)
{
    QPointer<DocumentWindow> window =
        open(QStringLiteral(STRATAVUE_FIXTURES_DIR "/real/mini_cube_prusaslicer2.8.1_mk4s.bgcode"));
    DocumentPhaseOverlay* overlay = window->workspace()->phaseOverlay();
    ASSERT_TRUE(test::waitUntil([&] { return overlay->screen() == DocumentPhaseOverlay::Screen::failure; }));
    EXPECT_EQ(overlay->failureView()->messageLabel()->text(), AppStrings::message(ParseError::binaryGcode("bgcode")));
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        window->resize(720, 520);
        test::keepPicture(test::settledGrab(window), QStringLiteral("StratavueDocuments"),
                          QStringLiteral("document-binary-gcode"));
    }
    delete window.data();
}

// A laser job commands no extrusion: its view is empty and says why.
TEST_F(WindowFixture, TheEmptyViewOfAJobThatCommandsNoExtrusionSaysWhyOnX11)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display (xvfb-run with QT_QPA_PLATFORM=xcb)";
    const QString laser = store.path(QStringLiteral("laser.gcode"));
    QFile file(laser);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("G21\nG90\nM4 S0\nG0 X10 Y10\n");
    for (int pass = 0; pass < 20; ++pass)
        file.write("G1 X60 Y10 S800 F1500\nG1 X60 Y60\nG1 X10 Y60\nG1 X10 Y10\n");
    file.write("M5\n");
    file.close();
    QPointer<DocumentWindow> window = open(laser);
    ASSERT_TRUE(waitForPlayer(window));
    DocumentWorkspace* workspace = window->workspace();
    ASSERT_TRUE(test::waitUntil([&] { return workspace->scenePreview() != nullptr; }));
    const SceneEmptyNote& note = workspace->scenePreview()->emptyNote();
    EXPECT_TRUE(note.isVisibleTo(workspace->scenePreview()));
    EXPECT_EQ(note.text(), AppStrings::message(ParseWarning::noExtrusionCommanded()));
    for (const QSize size : {QSize(720, 520), QSize(1280, 800)}) {
        window->resize(size);
        // The view's picture of the plate first: its drawing is made ready on a worker, the window unchanged meanwhile.
        ASSERT_TRUE(test::waitUntil([&] { return workspace->scenePreview()->showsCompletePicture(); }));
        test::keepPicture(test::settledGrab(window), QStringLiteral("StratavueDocuments"),
                          QStringLiteral("document-no-extrusion-%1").arg(size.width()));
        const QRect shown = note.geometry();
        EXPECT_TRUE(workspace->scenePreview()->rect().contains(shown));
    }
    delete window.data();

    // A print has no such note.
    QPointer<DocumentWindow> print = open(cube);
    ASSERT_TRUE(waitForPlayer(print));
    ASSERT_TRUE(test::waitUntil([&] { return print->workspace()->scenePreview() != nullptr; }));
    EXPECT_FALSE(print->workspace()->scenePreview()->emptyNote().isVisibleTo(print->workspace()->scenePreview()));
    delete print.data();
}

// The G-code inside a plate archive is what the copy is made of; the copy opens as a new document.
TEST_F(WindowFixture, ALayerEditedCopyOfAPlateOpensAsANewDocument)
{
    QPointer<DocumentWindow> window = open(cubePlate);
    ASSERT_TRUE(waitForPlayer(window));
    ASSERT_TRUE(waitForText(window));
    commandsFor(window)->action(DocumentCommand::layerEdits)->trigger();
    auto* sheet = qobject_cast<LayerEditSheet*>(window->sheets().openSheet());
    ASSERT_NE(sheet, nullptr);
    QString suggested;
    const QString target = store.path(QStringLiteral("copie.gcode"));
    sheet->setTargetChooser([&](QWidget*, const QString& path) -> std::optional<QString> {
        suggested = path;
        return target;
    });
    sheet->model().setDraftLayer(3);
    sheet->model().add();
    sheet->save();
    ASSERT_TRUE(test::waitUntil([&] { return !openedPrintFiles.isEmpty(); }));
    EXPECT_EQ(openedPrintFiles, QStringList{target});
    EXPECT_EQ(QFileInfo(suggested).fileName(),
              QStringLiteral("cube-plate1-") + AppStrings::layerEditFileSuffix() + QStringLiteral(".gcode"));
    EXPECT_EQ(window->sheets().openSheet(), nullptr);
    EXPECT_FALSE(window->layerEditRequest()->isPresented());

    QFile copy(target);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    const QByteArray bytes = copy.readAll();
    const SharedBytes& text = *window->session().source().text();
    EXPECT_EQ(bytes.size(), static_cast<qsizetype>(text.size()) +
                                qsizetype(strlen("; Stratavue: filament change before layer 3\nM600\n")));
    EXPECT_TRUE(bytes.contains("; Stratavue: filament change before layer 3\nM600\n"));
    EXPECT_TRUE(bytes.startsWith(QByteArray(reinterpret_cast<const char*>(text.data()), 64)));
    delete window.data();
}

TEST_F(WindowFixture, AModelHasNoTextPane)
{
    QPointer<DocumentWindow> window = open(cubeModel);
    ASSERT_TRUE(waitForPlayer(window));
    QTest::qWait(200);
    EXPECT_TRUE(window->session().source().isMeshSource());
    EXPECT_EQ(window->workspace()->gcodePane(), nullptr);
    EXPECT_EQ(window->layerEditRequest(), nullptr) << "no layer edits for a model";
    DocumentCommands* commands = commandsFor(window);
    EXPECT_FALSE(commands->action(DocumentCommand::gcodePane)->isEnabled());
    EXPECT_FALSE(commands->action(DocumentCommand::gcodeTextLarger)->isEnabled());
    EXPECT_FALSE(commands->action(DocumentCommand::layerEdits)->isEnabled());
    EXPECT_TRUE(commands->action(DocumentCommand::playPause)->isEnabled());
    delete window.data();
}

// A model that fails to load leaves the failure screen alone: the slicer banner goes.
TEST_F(WindowFixture, TheSlicerBannerLeavesWithAFailedModel)
{
    HeldLoad held;
    QPointer<DocumentWindow> window = open(cubeModel, &held);
    DocumentWorkspace* workspace = window->workspace();
    ASSERT_TRUE(test::waitUntil([&] { return workspace->meshBanner() != nullptr; }));
    EXPECT_FALSE(workspace->meshBanner()->isHidden());
    held.release(ParseError::malformedSTL("truncated"));
    ASSERT_TRUE(
        test::waitUntil([&] { return workspace->phaseOverlay()->screen() == DocumentPhaseOverlay::Screen::failure; }));
    EXPECT_TRUE(workspace->meshBanner()->isHidden());
    delete window.data();
}

// A seek to one of several layers that start at the same time changes the shown layer without
// moving the position: the model tells it through its progress signal alone, and the text pane
// follows that signal, not the position's.
TEST_F(WindowFixture, ThePaneFollowsTheLayerTheReplayShows)
{
    QPointer<DocumentWindow> window = open(cube);
    const auto closeWindow = qScopeGuard([&] { delete window.data(); });
    ASSERT_TRUE(waitForPlayer(window));
    ASSERT_TRUE(waitForText(window));
    GcodePane* pane = window->workspace()->gcodePane();
    ASSERT_NE(pane, nullptr);
    PlayerController& controller = *window->playerController();
    controller.playback().seek(40);
    QCoreApplication::processEvents();
    pane->setCurrent(1, 0); // what the pane showed before the layer changed
    emit controller.playback().progressChanged();
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->currentLayer(), 40);
    EXPECT_EQ(pane->currentLine(), controller.currentSourceLine());
}

// Choosing a risk moves the replay to its first layer and the text pane to the risk's own line,
// the one its detail names, not the layer's first line.
TEST_F(WindowFixture, ChoosingARiskShowsItsOwnLine)
{
    QPointer<DocumentWindow> window = open(QStringLiteral(STRATAVUE_FIXTURES_DIR "/bracket-prusaslicer-0.2mm.gcode"));
    const auto closeWindow = qScopeGuard([&] { delete window.data(); });
    ASSERT_TRUE(waitForPlayer(window));
    ASSERT_TRUE(waitForText(window));
    AnalysisViewModel* analysis = window->session().analysis();
    ASSERT_NE(analysis, nullptr);
    analysis->run();
    ASSERT_TRUE(test::waitUntil([&] { return analysis->report().has_value(); }, std::chrono::seconds(120)));
    GcodePane* pane = window->workspace()->gcodePane();
    ASSERT_NE(pane, nullptr);
    PlayerController& controller = *window->playerController();
    std::optional<Risk> chosen;
    for (const Risk& risk : analysis->risks()) {
        const auto& segments = controller.job().layers[static_cast<std::size_t>(risk.layerRange.lower)].segments;
        if (risk.sourceLine > 0 && !segments.empty() && segments[0].sourceLine != risk.sourceLine) {
            chosen = risk;
            break;
        }
    }
    ASSERT_TRUE(chosen.has_value()) << "a risk whose line is not its layer's first";
    window->session().focus(*chosen);
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.playback().currentLayer(), chosen->layerRange.lower);
    EXPECT_EQ(pane->currentLine(), chosen->sourceLine);
}

// On an X server with OpenGL, at the size users get: a click on a risk in the inspector turns the
// scene to the risk colours, and the first picture the view draws after it, a quick one while the
// camera moves to the risk, already has them: the layers it draws are laid out there and then, and
// for the small bracket that is every layer shown, so no layout is left to a worker. The picture is
// kept as it is shown right after the click.
TEST_F(WindowFixture, TheFirstPictureAfterARiskIsChosenHasTheRiskColoursOnX11)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display (xvfb-run with QT_QPA_PLATFORM=xcb)";
    // A worker as slow as on a busy machine: a job left to it is laid out only once the test is done.
    auto jobs = std::make_shared<std::atomic<int>>(0);
    auto workerHeld = std::make_shared<std::atomic<bool>>(false);
    sessionOptions = [jobs, workerHeld](DocumentSession::Options& options) {
        options.layout = [jobs, workerHeld](const SceneLayoutJob& job, std::stop_token stop) {
            ++*jobs;
            while (*workerHeld && !stop.stop_requested())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return job.run(stop);
        };
    };
    QPointer<DocumentWindow> window = open(QStringLiteral(STRATAVUE_FIXTURES_DIR "/bracket-prusaslicer-0.2mm.gcode"));
    const auto closeWindow = qScopeGuard([&] { delete window.data(); });
    window->resize(1280, 800);
    ASSERT_TRUE(waitForPlayer(window));
    DocumentWorkspace* workspace = window->workspace();
    ASSERT_TRUE(test::waitUntil([&] { return workspace->scenePreview() != nullptr && workspace->inspector(); }));
    AnalysisViewModel* analysis = window->session().analysis();
    ASSERT_NE(analysis, nullptr);
    analysis->run();
    ASSERT_TRUE(test::waitUntil([&] { return analysis->report().has_value(); }, std::chrono::seconds(120)));
    workspace->inspector()->setTab(InspectorView::Tab::analysis);
    auto* drawn = dynamic_cast<PrintJobSceneAdapter*>(&window->session().document().scene());
    ASSERT_NE(drawn, nullptr);
    const PrintJobScene& scene = drawn->scene();
    ScenePreview* view = workspace->scenePreview();
    // The whole print in the filament colour, the view at rest.
    ASSERT_TRUE(test::waitUntil(
        [&] { return !scene.hasPendingLayouts() && !view->isInteractive() && view->showsCompletePicture(); },
        std::chrono::seconds(60)));
    ASSERT_EQ(scene.colorMode(), ColorMode::filament);
    auto* list = window->findChild<RiskList*>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return list->isVisible() && list->rowCount() > 0; }));

    const int jobsBefore = *jobs;
    const std::uint64_t framesBefore = view->framesDrawn();
    workerHeld->store(true);
    const auto releaseWorker = qScopeGuard([&] { workerHeld->store(false); });
    std::vector<std::uint64_t> layoutsBefore;
    for (const SceneLayer& layer : scene.layers())
        layoutsBefore.push_back(layer.indexVersion);
    QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(0).center());
    ASSERT_EQ(analysis->selection(), list->riskAt(0).id);
    EXPECT_EQ(scene.colorMode(), ColorMode::risk);
    EXPECT_FALSE(scene.hasPendingLayouts());
    // Every layer shown has been laid out since, in the risk colours: mostly the grey of no risk (the
    // warning's orange is also the filament's).
    const std::unordered_set<RenderColor> riskColors{ColorRamp::riskLevel(0), ColorRamp::riskLevel(1),
                                                     ColorRamp::riskLevel(2), ColorRamp::riskLevel(3)};
    bool greySeen = false;
    for (std::size_t i = 0; i < scene.layerCount(); ++i) {
        const SceneLayer& layer = scene.layers()[i];
        if (!layer.enabled || layer.parts.empty())
            continue;
        EXPECT_GT(layer.indexVersion, layoutsBefore[i]) << "layer " << i << " keeps its old layout";
        for (const int id : layer.materialIds) {
            const RenderColor& color = scene.materials()[std::size_t(id)].baseColor;
            EXPECT_TRUE(riskColors.contains(color)) << "layer " << i;
            greySeen = greySeen || color == ColorRamp::riskLevel(0);
        }
    }
    EXPECT_TRUE(greySeen);
    ASSERT_TRUE(test::waitUntil([&] { return view->framesDrawn() > framesBefore; }, std::chrono::seconds(30)));
    test::keepPicture(window->screen()->grabWindow(window->winId()).toImage(), QStringLiteral("StratavueDocuments"),
                      QStringLiteral("document-risk-chosen-first-picture"));
    EXPECT_EQ(*jobs, jobsBefore) << "every shown layer of the bracket was laid out at once";
}

TEST_F(WindowFixture, StoredStateIsRestoredAndSaved)
{
    const QString path = *PrintJobDocument::canonicalPath(cube);
    WindowState stored;
    stored.playbackPosition = 0.37;
    stored.colorMode = QStringLiteral("speed");
    stored.gcodeVisible = false;
    stored.inspectorTab = QStringLiteral("filters");
    windowStates.save(path, stored);

    QPointer<DocumentWindow> window = open(cube);
    ASSERT_TRUE(waitForPlayer(window));
    PlayerController* controller = window->playerController();
    EXPECT_DOUBLE_EQ(controller->playback().storedPosition(), 0.37);
    EXPECT_EQ(controller->colorMode(), ColorMode::speed);
    EXPECT_FALSE(window->viewState()->showsGcodePane());

    controller->playback().setPosition(0.5);
    controller->setColorMode(ColorMode::layer);
    window->viewState()->setShowsGcodePane(true);
    window->close();
    ASSERT_TRUE(test::waitUntil([&] { return window.isNull(); }, std::chrono::seconds(5)));
    const WindowState saved = windowStates.load(path);
    EXPECT_DOUBLE_EQ(saved.playbackPosition, 0.5);
    EXPECT_EQ(saved.colorMode, QStringLiteral("layer"));
    EXPECT_TRUE(saved.gcodeVisible);
    EXPECT_EQ(saved.inspectorTab, QStringLiteral("filters")) << "the inspector's own value is kept";
}

TEST_F(WindowFixture, ClosingDuringALoadSavesNothingAndLeavesNoThread)
{
    HeldLoad held;
    QPointer<DocumentWindow> window = open(cube, &held);
    ASSERT_EQ(window->workspace()->phaseOverlay()->screen(), DocumentPhaseOverlay::Screen::loading);
    // The window reads the file first, then starts the load that is held.
    ASSERT_TRUE(test::waitUntil([&] { return held.started.load(); }, std::chrono::seconds(5)));
    window->close();
    ASSERT_TRUE(test::waitUntil([&] { return window.isNull(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(held.ended) << "the loading thread was stopped and joined with the window";
    EXPECT_EQ(windowStates.count(), 0);
}

TEST_F(WindowFixture, ClosingWhileTheFileIsReadLeavesNoThread)
{
    // Closed before the read ends: the reading thread is stopped and joined, no load starts.
    HeldLoad held;
    QPointer<DocumentWindow> window = open(cube, &held);
    window->close();
    ASSERT_TRUE(test::waitUntil([&] { return window.isNull(); }, std::chrono::seconds(5)));
    EXPECT_FALSE(held.started && !held.ended);
    EXPECT_EQ(windowStates.count(), 0);
}

TEST_F(WindowFixture, EscapeCancelsTheLoadAndClosesTheWindow)
{
    HeldLoad held;
    QPointer<DocumentWindow> window = open(cube, &held);
    ASSERT_TRUE(test::waitUntil([&] { return held.started.load(); }, std::chrono::seconds(5)));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return window.isNull(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(held.ended);
}

TEST_F(WindowFixture, LeavingTheActivePhaseStopsTheReplayButAFocusChangeDoesNot)
{
    QPointer<DocumentWindow> window = open(cube);
    ASSERT_TRUE(waitForPlayer(window));
    PlaybackViewModel& playback = window->playerController()->playback();

    // Another window of the application takes the focus: the replay goes on.
    playback.setPosition(0.1);
    playback.setPlaying(true);
    QMainWindow other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(playback.isPlaying());

    // The application goes inactive: the replay stops and the state is kept.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(playback.isPlaying());
    const WindowState kept = windowStates.load(*PrintJobDocument::canonicalPath(cube));
    EXPECT_GE(kept.playbackPosition, 0.1);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(playback.isPlaying()) << "the replay does not resume by itself";

    // Minimised: the same.
    playback.setPlaying(true);
    window->showMinimized();
    QCoreApplication::processEvents();
    EXPECT_FALSE(playback.isPlaying());
    delete window.data();
}

TEST_F(WindowFixture, MenusActOnTheirWindow)
{
    QPointer<DocumentWindow> window = open(cube);
    ASSERT_TRUE(waitForPlayer(window));
    ASSERT_TRUE(waitForText(window));
    DocumentCommands* commands = commandsFor(window);
    PlayerController* controller = window->playerController();
    for (DocumentCommand command :
         {DocumentCommand::exportMedia, DocumentCommand::gcodePane, DocumentCommand::layerEdits,
          DocumentCommand::playPause, DocumentCommand::goToLayer, DocumentCommand::analyze}) {
        SCOPED_TRACE(std::string(toString(command)));
        EXPECT_TRUE(commands->action(command)->isEnabled());
    }
    EXPECT_FALSE(commands->action(DocumentCommand::stopAtRisks)->isEnabled()) << "no stop layers yet";
    EXPECT_FALSE(commands->action(DocumentCommand::exportReport)->isEnabled());
    EXPECT_FALSE(commands->action(DocumentCommand::follow)->isEnabled());

    // The pane item names what it will do.
    EXPECT_EQ(commands->action(DocumentCommand::gcodePane)->text(), AppStrings::hideGcodePane());
    commands->action(DocumentCommand::gcodePane)->trigger();
    EXPECT_FALSE(window->viewState()->showsGcodePane());
    EXPECT_EQ(commands->action(DocumentCommand::gcodePane)->text(), AppStrings::showGcodePane());

    // Text size steps stay within 9 … 18.
    settings->setGcodeTextSize(17.5);
    commands->action(DocumentCommand::gcodeTextLarger)->trigger();
    EXPECT_EQ(settings->gcodeTextSize(), 18);
    EXPECT_FALSE(commands->action(DocumentCommand::gcodeTextLarger)->isEnabled());

    // Go to layer: the sheet opens, the playback keys are off while it is open.
    commands->action(DocumentCommand::goToLayer)->trigger();
    auto* sheet = qobject_cast<GoToLayerSheet*>(window->sheets().openSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(commands->action(DocumentCommand::playPause)->isEnabled());
    EXPECT_FALSE(commands->action(DocumentCommand::nextLayer)->isEnabled());
    QTest::keyClicks(sheet->field(), QStringLiteral("3"));
    sheet->go();
    EXPECT_EQ(controller->playback().currentLayer(), 2);
    EXPECT_FALSE(window->viewState()->isShowingGoToLayer());
    EXPECT_TRUE(commands->action(DocumentCommand::playPause)->isEnabled());

    // Next layer.
    commands->action(DocumentCommand::nextLayer)->trigger();
    EXPECT_EQ(controller->playback().currentLayer(), 3);

    // Layer edits: the sheet opens on the current layer (the fourth); the playback keys wait for it.
    commands->action(DocumentCommand::layerEdits)->trigger();
    auto* layerEdits = qobject_cast<LayerEditSheet*>(window->sheets().openSheet());
    ASSERT_NE(layerEdits, nullptr);
    EXPECT_EQ(layerEdits->windowTitle(), AppStrings::layerEditTitle());
    EXPECT_FALSE(commands->action(DocumentCommand::playPause)->isEnabled());
    EXPECT_EQ(layerEdits->model().draftLayer(), 4);
    EXPECT_EQ(layerEdits->model().pauseCommand(), DocumentSheets::pauseCommand(controller->printer().id));
    EXPECT_EQ(&layerEdits->model().job(), &controller->job()) << "the document's job, shared";
    EXPECT_TRUE(layerEdits->model().source().sharesMemoryWith(*window->session().source().text()));
    EXPECT_EQ(layerEdits->sourcePath(), window->document().path);
    layerEdits->reject();
    EXPECT_FALSE(window->layerEditRequest()->isPresented());
    EXPECT_TRUE(commands->action(DocumentCommand::playPause)->isEnabled());

    // Export: a sheet that says it is not there yet, and its flag goes back when it closes.
    commands->action(DocumentCommand::exportMedia)->trigger();
    ASSERT_NE(window->sheets().openSheet(), nullptr);
    EXPECT_TRUE(window->viewState()->isShowingExport());
    window->sheets().openSheet()->reject();
    EXPECT_FALSE(window->viewState()->isShowingExport());

    // The speed items are the transport bar's: one choice shows in both.
    QMenu* speeds = commands->speedMenu();
    QAction* times64 = nullptr;
    for (QAction* item : speeds->actions()) {
        if (item->text() == AppStrings::speedMultiplier(64))
            times64 = item;
    }
    ASSERT_NE(times64, nullptr);
    times64->trigger();
    EXPECT_EQ(controller->playback().speed(), PlaybackSpeed::times(64));
    delete window.data();
}

TEST_F(WindowFixture, ThePlaybackKeysWaitForTheLayerEditSheetWhicheverLoadEndsFirst)
{
    // The G-code text may come before the player or after it: either way, once both are there,
    // opening the layer edits turns the playback keys off until the sheet closes.
    for (const bool textLast : {true, false}) {
        SCOPED_TRACE(textLast ? "the text after the player" : "the text before the player");
        auto textReleased = std::make_shared<std::atomic<bool>>(false);
        HeldLoad heldJob;
        sessionOptions = [textReleased, &heldJob, textLast](DocumentSession::Options& options) {
            options.text = [textReleased](const SharedBytes& data, bool isArchive) {
                while (!*textReleased)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return DocumentSourceModel::gcodeText(data, isArchive);
            };
            if (!textLast)
                options.stream = heldJob.stream();
        };
        QPointer<DocumentWindow> window = open(cube);
        sessionOptions = {};
        // Before the held load goes, whatever ends the case.
        const auto closeWindow = qScopeGuard([&] { delete window.data(); });
        if (textLast) {
            ASSERT_TRUE(waitForPlayer(window));
            *textReleased = true;
            ASSERT_TRUE(waitForText(window));
        } else {
            *textReleased = true;
            ASSERT_TRUE(waitForText(window));
            EXPECT_EQ(window->playerController(), nullptr);
            heldJob.release();
            ASSERT_TRUE(waitForPlayer(window));
        }
        DocumentCommands* commands = commandsFor(window);
        ASSERT_TRUE(commands->action(DocumentCommand::layerEdits)->isEnabled());
        EXPECT_TRUE(commands->action(DocumentCommand::playPause)->isEnabled());
        commands->action(DocumentCommand::layerEdits)->trigger();
        auto* sheet = qobject_cast<LayerEditSheet*>(window->sheets().openSheet());
        ASSERT_NE(sheet, nullptr);
        EXPECT_FALSE(commands->action(DocumentCommand::playPause)->isEnabled());
        EXPECT_FALSE(commands->action(DocumentCommand::nextLayer)->isEnabled());
        sheet->reject();
        EXPECT_TRUE(commands->action(DocumentCommand::playPause)->isEnabled());
    }
}

TEST_F(WindowFixture, SpacePlaysButLeavesTextFieldsTheirSpace)
{
    QPointer<DocumentWindow> window = open(cube);
    ASSERT_TRUE(waitForPlayer(window));
    ASSERT_TRUE(waitForText(window));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    PlaybackViewModel& playback = window->playerController()->playback();
    playback.setPosition(0.2);

    // A button with the focus does not take the key.
    auto* follow = window->workspace()->gcodePane()->findChild<QToolButton*>(QStringLiteral("gcodeFollow"));
    ASSERT_NE(follow, nullptr);
    follow->setFocus();
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(playback.isPlaying());
    EXPECT_TRUE(follow->isChecked());
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_FALSE(playback.isPlaying());

    // A text field keeps its space.
    auto* field = new QLineEdit(window->workspace());
    field->show();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_EQ(field->text(), QStringLiteral(" "));
    EXPECT_FALSE(playback.isPlaying());
    delete window.data();
}

TEST_F(WindowFixture, LoggingASuccessWritesTheJournal)
{
    QPointer<DocumentWindow> window = open(cube);
    ASSERT_TRUE(waitForPlayer(window));
    DocumentCommands* commands = commandsFor(window);
    commands->action(DocumentCommand::logSuccess)->trigger();
    ASSERT_EQ(journal->entries().size(), 1u);
    const JournalEntry& entry = journal->entries().front();
    EXPECT_EQ(entry.fileName, QStringLiteral("cube-prusaslicer-0.2mm.gcode"));
    EXPECT_EQ(entry.outcome, JournalEntry::Outcome::success);
    // The file declares an MK3S, which the preset it is replayed with does not name.
    EXPECT_EQ(entry.printerName, QStringLiteral("MK3S"));
    EXPECT_EQ(entry.printerName, window->playerController()->printerName());
    EXPECT_GT(entry.grams, 0);
    // Written to the file at once.
    PrintJournal reread(journal->path());
    EXPECT_EQ(reread.entries().size(), 1u);
    delete window.data();
}

TEST_F(WindowFixture, CompareOpensAComparisonWithTheChosenFile)
{
    QPointer<DocumentWindow> window = open(cube);
    ASSERT_TRUE(waitForPlayer(window));
    QAction* compare = commandsFor(window)->action(DocumentCommand::compare);
    compare->trigger();
    EXPECT_TRUE(comparisons.empty()) << "a cancelled panel opens nothing";
    chosenFile = QStringLiteral("/prints/other.gcode");
    compare->trigger();
    ASSERT_EQ(comparisons.size(), 1u);
    EXPECT_EQ(comparisons[0].left, QUrl::fromLocalFile(*PrintJobDocument::canonicalPath(cube)));
    EXPECT_EQ(comparisons[0].right, QUrl::fromLocalFile(chosenFile));
    delete window.data();
}

TEST(DocumentCommandsEntry, SuccessEntryFields)
{
    PrintJob job;
    job.source = "/prints/boîte.gcode";
    job.estimatedDuration = Seconds{5400.7};
    const JournalEntry unknown =
        DocumentCommands::successEntry(job, PrintDuration::of(job, nullptr), QStringLiteral("Prusa MK4"));
    EXPECT_EQ(unknown.material, QStringLiteral("?"));
    EXPECT_EQ(unknown.durationSeconds, 5400.0);
    // The re-timed duration once known.
    MotionKinematics::Schedule schedule;
    schedule.total = Seconds{6000.4};
    EXPECT_EQ(DocumentCommands::successEntry(job, PrintDuration::of(job, schedule), QString()).durationSeconds, 6000.0);
    EXPECT_EQ(unknown.fileName, QStringLiteral("boîte.gcode"));
    EXPECT_EQ(unknown.printerName, QStringLiteral("Prusa MK4"));
    EXPECT_EQ(unknown.schemaVersion, 1);
    EXPECT_FALSE(unknown.failureHeight);
    EXPECT_FALSE(unknown.causeKind);
    EXPECT_TRUE(unknown.note.isEmpty());
    job.filament.material = FilamentInfo::Material::petg;
    EXPECT_EQ(DocumentCommands::successEntry(job, PrintDuration::of(job, nullptr), QString()).material,
              QStringLiteral("PETG"));
}
