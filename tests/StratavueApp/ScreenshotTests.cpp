#include "GcodeRender/PrintJobScene.h"
#include "Stratavue/About/AboutWindow.h"
#include "Stratavue/App/AppLocale.h"
#include "Stratavue/App/StratavueApp.h"
#include "Stratavue/Desktop/InstanceRequest.h"
#include "Stratavue/Desktop/SingleInstance.h"
#include "Stratavue/Documents/DocumentController.h"
#include "Stratavue/Documents/DocumentPhaseOverlay.h"
#include "Stratavue/Documents/DocumentSession.h"
#include "Stratavue/Documents/DocumentSheets.h"
#include "Stratavue/Documents/DocumentWindow.h"
#include "Stratavue/Documents/DocumentWorkspace.h"
#include "Stratavue/Documents/LayerEditRequest.h"
#include "Stratavue/Inspector/InspectorView.h"
#include "Stratavue/LayerEdit/LayerEditSheet.h"
#include "Stratavue/LayerEdit/LayerEditViewModel.h"
#include "Stratavue/Live/LiveBanner.h"
#include "Stratavue/Live/LiveFollowing.h"
#include "Stratavue/Live/LiveSession.h"
#include "Stratavue/Live/LiveStrings.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/DocumentViewModel.h"
#include "Stratavue/Model/InMemoryKeyStore.h"
#include "Stratavue/Model/PrintJobSceneAdapter.h"
#include "Stratavue/Model/StudioSettings.h"
#include "Stratavue/Player/DocumentViewState.h"
#include "Stratavue/Player/PlaybackViewModel.h"
#include "Stratavue/Player/PlayerController.h"
#include "Stratavue/Scene/ScenePreview.h"
#include "Stratavue/Settings/CostSettingsTab.h"
#include "Stratavue/Settings/LiveSettingsTab.h"
#include "Stratavue/Settings/PrinterRow.h"
#include "Stratavue/Settings/SettingsPage.h"
#include "Stratavue/Settings/SettingsStrings.h"
#include "Stratavue/Settings/SettingsWindow.h"
#include "Stratavue/Welcome/WelcomeWindow.h"

#include "Stratavue/Analysis/AnalysisTab.h"
#include "Stratavue/Analysis/AnalysisViewModel.h"
#include "Stratavue/Analysis/RiskList.h"
#include "Stratavue/Comparison/ComparisonPane.h"
#include "Stratavue/Comparison/ComparisonWindow.h"
#include "Stratavue/PostMortem/DiagnosisView.h"
#include "Stratavue/PostMortem/PostMortemSheet.h"
#include "tests/GcodeLive/CannedHttpServer.h"
#include "tests/StratavueApp/RunningApplication.h"
#include "tests/support/ManagerFrame.h"
#include "tests/support/PrintedShare.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/SettledGrab.h"
#include "tests/support/TemporarySettings.h"
#include "tests/support/TestAppEnvironment.h"
#include "tests/support/TestApplication.h"
#include "tests/support/TestArtifacts.h"
#include "tests/support/X11DocumentTest.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolTip>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

using namespace stratavue;

namespace {

// Saves a window's picture among the test artefacts and checks that something was drawn.
void keepPicture(QWidget* window, const QString& name)
{
    QCoreApplication::processEvents();
    const QImage picture = window->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), window->size() * picture.devicePixelRatio());
    EXPECT_TRUE(test::hasDrawing(picture)) << name.toStdString();
    test::keepPicture(picture, QStringLiteral("StratavueApp"), name);
}

} // namespace

TEST(Screenshots, WelcomeSettingsAndAboutWindows)
{
    test::TemporaryStore store;
    InMemoryKeyStore keys;
    store.settings->setValue(QLatin1String(WelcomeWindow::onboardingKey), true);
    StratavueApp::Environment environment = test::temporaryEnvironment(store, keys);
    StratavueApp app(environment);
    app.launch({QStringLiteral(STRATAVUE_FIXTURES_DIR "/cube-prusaslicer-0.2mm.gcode")});
    ASSERT_EQ(app.documents().documentWindows().size(), 1);

    keepPicture(app.welcomeWindow(), QStringLiteral("welcome"));
    keepPicture(app.documents().documentWindows().first(), QStringLiteral("document"));
    SettingsWindow* settings = app.showSettingsWindow();
    for (SettingsPage page : allSettingsPages) {
        settings->selectPage(page);
        keepPicture(settings, QStringLiteral("settings-") + toString(page));
    }
    // A printer just added: its fields show whole.
    settings->selectPage(SettingsPage::printers);
    settings->printersTab()->addButton()->click();
    // The window fits the page on a later turn of the event loop.
    QTest::qWait(200);
    keepPicture(settings, QStringLiteral("settings-printers-added"));
    keepPicture(app.showAboutWindow(), QStringLiteral("about"));
}

namespace {

using test::RunningApplication;

void keepScreen(const QString& name)
{
    test::keepPicture(test::settledScreenGrab(QGuiApplication::primaryScreen()), QStringLiteral("StratavueApp"), name);
}

using ScreenshotsOnX11 = test::X11DocumentTest;

// Where a window lies on the screen, frame included: under a window manager ("wm"), where the
// manager has placed it, since Qt's own frame may be one it read while the manager was still
// framing the window; without one, Qt's, which is the window's own area.
std::optional<QRect> frameOnScreen(const QWidget& window, const QString& mode)
{
    if (mode == QLatin1String("wm"))
        return test::managedFrameGeometry(window);
    return window.frameGeometry();
}

} // namespace

// The real application on an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb).
TEST_F(ScreenshotsOnX11, RealApplication)
{
    {
        RunningApplication welcomeOnly({});
        ASSERT_TRUE(welcomeOnly.waitUntilShown());
        keepScreen(QStringLiteral("x11-launch-welcome"));
        EXPECT_TRUE(welcomeOnly.stillRunning());
    }
    {
        RunningApplication withFile({fixtureFile("cube-prusaslicer-0.2mm.gcode")});
        ASSERT_TRUE(withFile.waitUntilShown());
        keepScreen(QStringLiteral("x11-launch-with-fixture"));
        EXPECT_TRUE(withFile.stillRunning());
    }
    SettingsWindow* settings = nullptr;
    // Two printers: a PrusaLink one with its key, and one whose host cannot be followed.
    const PrinterConnection prusa{QUuid::createUuid(), QStringLiteral("Atelier MK4"), QStringLiteral("192.168.1.40"),
                                  PrinterConnection::Kind::prusaLink};
    const PrinterConnection voron{QUuid::createUuid(), QStringLiteral("Voron du bureau"),
                                  QStringLiteral("voron local:7125"), PrinterConnection::Kind::moonraker};
    app().settings().setLivePrinters({prusa, voron});
    keys.setAPIKey(QStringLiteral("cle-de-demonstration"), prusa.id);
    settings = app().showSettingsWindow();
    for (SettingsPage page : {SettingsPage::general, SettingsPage::analysis, SettingsPage::printers}) {
        settings->selectPage(page);
        test::keepPicture(test::settledGrab(settings), QStringLiteral("StratavueApp"),
                          QStringLiteral("x11-settings-") + toString(page));
    }

    // The key's way to the key store: saving (a store that does not answer), stored, refused.
    const QList<PrinterRow*> rows = settings->findChildren<PrinterRow*>();
    const auto prusaRow =
        std::find_if(rows.begin(), rows.end(), [&](PrinterRow* row) { return row->printer().id == prusa.id; });
    ASSERT_NE(prusaRow, rows.end());
    QLineEdit* keyField = (*prusaRow)->keyField();
    struct KeyState {
        const char* picture;
        bool silent;
        bool refuses;
    };
    for (const KeyState state :
         {KeyState{"saving", true, false}, KeyState{"stored", false, false}, KeyState{"refused", false, true}}) {
        SCOPED_TRACE(state.picture);
        keys.setSilent(state.silent);
        keys.setRefusesChanges(state.refuses);
        keyField->setFocus();
        keyField->selectAll();
        QTest::keyClicks(keyField, QStringLiteral("cle-") + QString::fromUtf8(state.picture));
        QTest::keyClick(keyField, Qt::Key_Return);
        test::keepPicture(test::settledGrab(settings), QStringLiteral("StratavueApp"),
                          QStringLiteral("x11-settings-printers-key-") + QString::fromUtf8(state.picture));
    }
    EXPECT_TRUE((*prusaRow)->keyNotStoredWarning()->isVisibleTo(settings));
    // The keyring answers at last: the key held for the session reaches it, and the row says so.
    keys.setRefusesChanges(false);
    EXPECT_FALSE((*prusaRow)->keyNotStoredWarning()->isVisibleTo(settings));
    EXPECT_EQ((*prusaRow)->keyProgress()->text(), AppStrings::settingsLivePrinterKeyStored());
    EXPECT_EQ(keys.apiKey(prusa.id), QStringLiteral("cle-refused"));
    test::keepPicture(test::settledGrab(settings), QStringLiteral("StratavueApp"),
                      QStringLiteral("x11-settings-printers-key-stored-late"));
}

// The settings pages as the application formats them under a system locale without a language
// (LANG=C.UTF-8) and under a French one: both must read as French, money included.
TEST(Screenshots, SettingsPagesUnderTheCAndFrenchLocales)
{
    test::ensureApplication();
    installQtTranslations(*QCoreApplication::instance());
    const QLocale before;
    for (const char* lang : {"C.UTF-8", "fr_FR.UTF-8"}) {
        SCOPED_TRACE(lang);
        QLocale::setDefault(interfaceLocale(QLocale(QString::fromLatin1(lang).section(QLatin1Char('.'), 0, 0))));
        test::TemporaryStore store;
        InMemoryKeyStore keys;
        StratavueApp::Environment environment = test::temporaryEnvironment(store, keys);
        StratavueApp app(environment);
        SettingsWindow* settings = app.showSettingsWindow();
        for (SettingsPage page : allSettingsPages) {
            settings->selectPage(page);
            keepPicture(settings, QStringLiteral("settings-%1-%2").arg(QLatin1String(lang), toString(page)));
        }
        // A French amount: decimal comma, euro sign.
        const QString price = settings->costTab()->editor(CostSettingsTab::Field::spoolPrice)->text();
        EXPECT_TRUE(price.startsWith(QStringLiteral("22,00"))) << price.toStdString();
        EXPECT_TRUE(price.contains(QChar(0x20AC))) << price.toStdString();
    }
    QLocale::setDefault(before);
}

namespace {

// A load held back until the test lets it go, so that the loading card can be pictured.
struct HeldStream {
    std::mutex mutex;
    std::condition_variable wake;
    bool released = false;

    void release()
    {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        wake.notify_all();
    }
};

} // namespace

// The document window on an X server with OpenGL: loading, ready, playing and failed.
TEST_F(ScreenshotsOnX11, DocumentWindow)
{
    auto held = std::make_shared<HeldStream>();
    environment.makeDocumentSession = [held] {
        DocumentSession::Options options;
        // The small cube's layers would all be laid out at once for the view's quick picture: here a
        // colour change goes to the worker whole.
        options.quickLayouts = false;
        options.stream = [held](const SharedBytes& data, const std::filesystem::path& url,
                                const std::function<void(const ParseProgress&)>& onProgress, std::stop_token stop) {
            {
                std::unique_lock lock(held->mutex);
                std::stop_callback onStop(stop, [&held] { held->wake.notify_all(); });
                held->wake.wait(lock, [&] { return held->released || stop.stop_requested(); });
            }
            DocumentViewModel::loaderStream()(data, url, onProgress, stop);
        };
        return std::make_unique<DocumentSession>(std::move(options));
    };
    app().settings().setAnalyzesOnOpen(false);

    struct Case {
        const char* file;
        const char* name;
    };
    for (const Case& c : {Case{"cube-prusaslicer-0.2mm.gcode", "prusaslicer"}, Case{"cube-cura-0.2mm.gcode", "cura"}}) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(held->mutex);
            held->released = false;
        }
        DocumentWindow* window = openFixture(c.file, {});
        ASSERT_NE(window, nullptr);
        QPointer<DocumentWindow> guard = window;
        test::settle(std::chrono::milliseconds(800));
        keepWindowNow(window, QStringLiteral("document-loading-") + QString::fromLatin1(c.name));

        held->release();
        ASSERT_TRUE(test::waitUntil([&] { return guard && guard->playerController(); }, std::chrono::seconds(60)));
        // Ready once the view, made a few turns after the job arrives, shows its picture at rest.
        test::waitUntil([&] {
            const ScenePreview* view = guard ? guard->workspace()->scenePreview() : nullptr;
            return view != nullptr && view->showsCompletePicture();
        });
        keepWindow(window, QStringLiteral("document-ready-") + QString::fromLatin1(c.name));

        PlaybackViewModel& playback = window->playerController()->playback();
        playback.setPosition(0.45);
        playback.setPlaying(true);
        test::settle(std::chrono::milliseconds(1500));
        EXPECT_GT(playback.position(), 0.45) << "the replay moves";
        keepWindowNow(window, QStringLiteral("document-playing-") + QString::fromLatin1(c.name));
        playback.setPlaying(false);

        // A colour change is laid out on the workspace's worker while the old layout stays drawn,
        // then adopted on the GUI thread.
        auto* drawn = dynamic_cast<PrintJobSceneAdapter*>(&window->session().document().scene());
        ASSERT_NE(drawn, nullptr);
        const std::uint64_t draws = drawn->scene().versions().layerDraws;
        PlayerController& controller = *window->playerController();
        controller.setColorMode(controller.colorMode() == ColorMode::movement ? ColorMode::speed : ColorMode::movement);
        EXPECT_TRUE(drawn->scene().hasPendingLayouts());
        EXPECT_EQ(drawn->scene().versions().layerDraws, draws);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !drawn->scene().hasPendingLayouts(); }, 30000));
        EXPECT_GT(drawn->scene().versions().layerDraws, draws);
        keepWindow(window, QStringLiteral("document-recoloured-") + QString::fromLatin1(c.name));
        closeWindow(window);
    }

    // A malformed file: the failure screen.
    held->release();
    QFile malformed(store.path(QStringLiteral("abîmé.gcode")));
    ASSERT_TRUE(malformed.open(QIODevice::WriteOnly));
    QByteArray garbage(4096, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 7919) % 256);
    malformed.write(garbage);
    malformed.close();
    DocumentWindow* failed = app().documents().openDocument(malformed.fileName());
    ASSERT_NE(failed, nullptr);
    ASSERT_TRUE(test::waitUntil(
        [&] { return failed->workspace()->phaseOverlay()->screen() == DocumentPhaseOverlay::Screen::failure; }));
    keepWindow(failed, QStringLiteral("document-failed"));
}

// The layer-edit sheet over a document window on an X server: empty, with a plan and a pause
// command, and its failure alert.
TEST_F(ScreenshotsOnX11, LayerEditSheet)
{
    app().settings().setAnalyzesOnOpen(false);
    DocumentWindow* window = openFixture("cube-prusaslicer-0.2mm.gcode",
                                         [](DocumentWindow& opened) { return opened.layerEditRequest() != nullptr; });
    ASSERT_NE(window, nullptr);
    window->playerController()->playback().setPosition(0.3);
    window->layerEditRequest()->setPresented(true);
    auto* sheet = qobject_cast<LayerEditSheet*>(window->sheets().openSheet());
    ASSERT_NE(sheet, nullptr);
    keepWindow(sheet, QStringLiteral("layer-edit-empty"));

    LayerEditViewModel& model = sheet->model();
    model.setDraftLayer(30);
    model.add();
    model.setDraftKind(LayerEditViewModel::Kind::pause);
    model.setDraftLayer(12);
    model.add();
    model.setPauseCommand(PauseCommand::bambu);
    model.setDraftLayer(20);
    model.add();
    model.setDraftLayer(12);
    keepWindow(sheet, QStringLiteral("layer-edit-plan"));
    EXPECT_EQ(sheet->width(), LayerEditSheet::sheetWidth);
    EXPECT_LT(sheet->height(), 720);

    sheet->setTargetChooser(
        [&](QWidget*, const QString&) -> std::optional<QString> { return window->document().path; });
    sheet->save();
    ASSERT_NE(sheet->failureAlert(), nullptr);
    keepWindow(sheet->failureAlert(), QStringLiteral("layer-edit-failure"));
    sheet->failureAlert()->accept();
    sheet->reject();
    closeWindow(window);
}

// The document window following a printer on 127.0.0.1: the live banner above the scene, while
// following and when the printer prints another file.
TEST_F(ScreenshotsOnX11, LiveBanner)
{
    // The run at the users' screen, under a window manager, keeps its pictures apart.
    const QString suffix = qEnvironmentVariable("STRATAVUE_LIVE_PICTURES_SUFFIX");
    app().settings().setAnalyzesOnOpen(false);
    DocumentWindow* window = openFixture("cube-prusaslicer-0.2mm.gcode");
    ASSERT_NE(window, nullptr);
    PlayerController& controller = *window->playerController();
    LiveFollowing& following = *window->liveFollowing();
    ASSERT_TRUE(test::waitUntil([&] { return following.liveMapper().has_value(); }, std::chrono::seconds(30)));

    test::CannedHttpServer printer;
    printer.setReply(test::CannedReply::answer(200, R"({"result": {"status": {
        "print_stats": {"state": "printing", "filename": "gcodes/cube-prusaslicer-0.2mm.gcode"},
        "virtual_sdcard": {"progress": 0.37, "file_position": 300000, "file_size": 600000}}}})"));
    ASSERT_TRUE(following.follow(PrinterConnection{QUuid::createUuid(), QStringLiteral("Voron de l’atelier"),
                                                   printer.hostText(), PrinterConnection::Kind::moonraker}));
    LiveSession* session = following.liveSession();
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(
        test::waitUntil([&] { return session->phase().kind == LivePhase::Kind::following; }, std::chrono::seconds(10)));
    LiveBanner* banner = window->workspace()->liveBanner();
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->statusText(), QStringLiteral("En direct — Voron de l’atelier · 37 %"));
    EXPECT_GT(controller.playback().currentLayer(), 0);
    keepWindow(window, QStringLiteral("live-following") + suffix);

    printer.setReply(test::CannedReply::answer(200, R"({"result": {"status": {
        "print_stats": {"state": "printing", "filename": "gcodes/support-bracket-petg-0.16mm-final-v3.gcode"}}}})"));
    ASSERT_TRUE(
        test::waitUntil([&] { return session->phase().kind == LivePhase::Kind::mismatch; }, std::chrono::seconds(10)));
    keepWindow(window, QStringLiteral("live-mismatch") + suffix);

    // A hostile file name: very long, with a line break and a right-to-left override.
    printer.setReply(test::CannedReply::answer(
        200, R"({"result": {"status": {"print_stats": {"state": "printing", "filename": "gcodes/)" +
                 QByteArray(5000, 'x') + R"(\n\u202Eedoc.gcode"}}}})"));
    ASSERT_TRUE(test::waitUntil([&] { return banner->statusText().contains(QStringLiteral("edoc")); },
                                std::chrono::seconds(10)));
    EXPECT_LE(window->width(), window->screen()->availableGeometry().width());
    keepWindow(window, QStringLiteral("live-mismatch-hostile-name") + suffix);

    // Each failure in its own words.
    struct Failure {
        const char* picture;
        test::CannedReply reply;
        QString text;
    };
    const QString name = QStringLiteral("Voron de l’atelier");
    const Failure failures[] = {
        {"live-key-refused", test::CannedReply::answer(401, R"({"error": "Unauthorized"})"),
         AppStrings::liveKeyRefused(name)},
        {"live-unexpected-reply", test::CannedReply::answer(200, "<html><body>Mainsail</body></html>"),
         AppStrings::liveUnexpectedReply(name)},
        // Klipper behind Moonraker: not connected, stopped by an emergency stop, a print ended on
        // an error and a cancelled one, as a real Moonraker answers each.
        {"live-klipper-not-connected",
         test::CannedReply::answer(
             503, R"({"error": {"code": 503, "message": "Klippy Host not connected", "traceback": ""}})"),
         AppStrings::liveFirmwareDisconnected(name)},
        {"live-klipper-shutdown", test::CannedReply::answer(200, R"({"result": {"status": {
            "print_stats": {"state": "paused", "filename": "cube-prusaslicer-0.2mm.gcode", "message": ""},
            "webhooks": {"state": "shutdown", "state_message": "Shutdown due to M112 command"}}}})"),
         AppStrings::liveFirmwareStoppedBecause(name, QStringLiteral("\u2068Shutdown due to M112 command\u2069"))},
        {"live-print-error", test::CannedReply::answer(200, R"({"result": {"status": {
            "print_stats": {"state": "error", "filename": "cube-prusaslicer-0.2mm.gcode",
                            "message": "Error on 'SET_VELOCITY_LIMIT VELOCITY=abc': unable to parse abc"},
            "webhooks": {"state": "ready", "state_message": "Printer is ready"}}}})"),
         AppStrings::livePrintFailedBecause(
             name, QStringLiteral("\u2068Error on 'SET_VELOCITY_LIMIT VELOCITY=abc': unable to parse abc\u2069"))},
        {"live-print-cancelled", test::CannedReply::answer(200, R"({"result": {"status": {
            "print_stats": {"state": "cancelled", "filename": "cube-prusaslicer-0.2mm.gcode", "message": ""},
            "webhooks": {"state": "ready", "state_message": "Printer is ready"}}}})"),
         AppStrings::livePrintCancelled(name)},
        // Nothing comes: the session's silence timeout ends each request.
        {"live-no-answer", test::CannedReply::silence(), AppStrings::liveNoAnswer(name)},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.picture);
        printer.setReply(failure.reply);
        ASSERT_TRUE(test::waitUntil([&] { return banner->statusText() == failure.text; }, std::chrono::seconds(20)));
        keepWindow(window, QString::fromUtf8(failure.picture) + suffix);
    }
    // Klipper's own long message, its advice last: cut on the banner's line, read whole in its tip,
    // at the window's size and at its smallest.
    printer.setReply(test::CannedReply::answer(200, R"({"result": {"eventtime": 4211.7, "status": {
        "print_stats": {"filename": "cube-prusaslicer-0.2mm.gcode", "state": "printing", "message": ""},
        "virtual_sdcard": {"progress": 0.42, "file_position": 120000, "file_size": 300000, "is_active": false},
        "webhooks": {"state": "shutdown", "state_message": "MCU 'mcu' shutdown: Timer too close\nThis often indicates a host computer overload. Check\nfor other processes consuming excessive CPU time, high swap\nusage, disk errors, overheating, unstable voltage, or\nsimilar system problems on the host computer.\n\nOnce the underlying issue is corrected, use the\n\"FIRMWARE_RESTART\" command to reset the firmware, reload the\nconfig, and restart the host software.\nPrinter is shutdown\n"}}}})"));
    auto* sentence = banner->findChild<QLabel*>(QStringLiteral("liveBannerText"));
    ASSERT_NE(sentence, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return sentence->toolTip().contains(QStringLiteral("FIRMWARE_RESTART")); },
                                std::chrono::seconds(20)));
    const QSize shownSize = window->size();
    for (const bool smallest : {false, true}) {
        if (smallest) {
            window->resize(window->minimumSizeHint());
            QTest::qWait(300);
        }
        const QString picture = smallest ? QStringLiteral("live-klipper-long-message-smallest")
                                         : QStringLiteral("live-klipper-long-message");
        keepWindow(window, picture + suffix);
        // The tip, as hovering the sentence opens it, with the window under it.
        const QPoint at = sentence->mapToGlobal(QPoint(sentence->width() / 3, sentence->height() / 2));
        QHelpEvent hover(QEvent::ToolTip, sentence->mapFromGlobal(at), at);
        QCoreApplication::sendEvent(sentence, &hover);
        QWidget* tip = nullptr;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                for (QWidget* each : QApplication::topLevelWidgets()) {
                    if (each->inherits("QTipLabel") && each->isVisible())
                        tip = each;
                }
                return tip != nullptr;
            },
            std::chrono::seconds(5)));
        QTest::qWait(300);
        const QRect around = window->frameGeometry().united(tip->frameGeometry());
        test::keepPicture(
            window->screen()->grabWindow(0, around.x(), around.y(), around.width(), around.height()).toImage(),
            QStringLiteral("StratavueApp"), picture + suffix + QStringLiteral("-tip"));
        EXPECT_LE(tip->frameGeometry().right(), window->screen()->geometry().right());
        QToolTip::hideText();
        const QPointer<QWidget> shownTip = tip;
        EXPECT_TRUE(
            test::waitUntil([&] { return shownTip.isNull() || !shownTip->isVisible(); }, std::chrono::seconds(5)));
    }
    window->resize(shownSize);

    // Klipper connecting to its micro-controller, as it words it while it tries.
    printer.setReply(test::CannedReply::answer(200, R"({"result": {"eventtime": 12.3, "status": {
        "print_stats": {"filename": "", "state": "standby", "message": ""},
        "virtual_sdcard": {"progress": 0.0, "file_position": 0, "file_size": 0, "is_active": false},
        "webhooks": {"state": "startup", "state_message": "Printer is not ready\nThe klippy host software is attempting to connect.  Please\nretry in a few moments.\n"}}}})"));
    ASSERT_TRUE(test::waitUntil([&] { return banner->statusText() == AppStrings::liveFirmwareStarting(name); },
                                std::chrono::seconds(20)));
    // Its busy bar turns: the picture never settles, and is taken once the window has drawn it.
    QTest::qWait(1000);
    keepWindowNow(window, QStringLiteral("live-klipper-starting") + suffix);

    printer.close();
    ASSERT_TRUE(test::waitUntil([&] { return banner->statusText() == AppStrings::liveUnreachable(name); },
                                std::chrono::seconds(20)));
    keepWindow(window, QStringLiteral("live-unreachable") + suffix);

    QPointer<LiveBanner> shown = banner;
    banner->stopButton()->click();
    EXPECT_EQ(following.liveSession(), nullptr);
    EXPECT_EQ(window->workspace()->liveBanner(), nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return shown.isNull(); }, std::chrono::seconds(5)));
    closeWindow(window);
}

// The post-mortem sheet over a document window on an X server, after the analysis: at a height
// with a probable cause, near the plate, and above the print.
TEST_F(ScreenshotsOnX11, PostMortemSheet)
{
    app().settings().setAnalyzesOnOpen(true);
    DocumentWindow* window = openFixture(
        "bracket-prusaslicer-0.2mm.gcode",
        [](DocumentWindow& opened) { return opened.analysis() && opened.analysis()->report(); },
        std::chrono::seconds(120));
    ASSERT_NE(window, nullptr);
    PlayerController& controller = *window->playerController();
    const PrintJob& job = controller.job();
    window->viewState()->setShowingPostMortem(true);
    auto* sheet = qobject_cast<PostMortemSheet*>(window->sheets().openSheet());
    ASSERT_NE(sheet, nullptr);

    // The height of the first warning or critical risk, when the analysis found one.
    for (const Risk& risk : window->analysis()->risks()) {
        if (risk.severity != Severity::info) {
            sheet->setHeight(risk.zRange(job).upper);
            break;
        }
    }
    sheet->setNote(QStringLiteral("Décollement côté porte, buse bouchée ?"));
    keepWindow(sheet, QStringLiteral("post-mortem"));
    EXPECT_EQ(sheet->width(), PostMortemSheet::sheetWidth);
    EXPECT_LT(sheet->height(), 720);

    sheet->setHeight(0.4);
    keepWindow(sheet, QStringLiteral("post-mortem-first-layers"));
    ASSERT_NE(sheet->diagnosisView(), nullptr);

    sheet->setHeight(job.layers.back().z + 5.0);
    keepWindow(sheet, QStringLiteral("post-mortem-above"));
    EXPECT_EQ(sheet->diagnosisView(), nullptr);
    sheet->reject();
    closeWindow(window);
}

// The comparison window with two real prints and their OpenGL scenes, on an X server; each pane
// frames its printed print whole (skirt and brim included, not the intro line along the plate's edge).
TEST_F(ScreenshotsOnX11, ComparisonWindow)
{
    struct Case {
        const char* left;
        const char* right;
        const char* name;
    };
    for (const Case& c : {Case{"bracket-prusaslicer-0.2mm.gcode", "bracket-cura-0.2mm-supports.gcode", "comparison"},
                          Case{"bracket-prusaslicer-0.2mm.gcode", "cube-cura-0.2mm.gcode", "comparison-cube"}}) {
        SCOPED_TRACE(c.name);
        test::TestSettings settings;
        QPointer<ComparisonWindow> window = new ComparisonWindow(
            {QUrl::fromLocalFile(fixtureFile(c.left)), QUrl::fromLocalFile(fixtureFile(c.right))}, settings.settings);
        window->show();
        ComparisonViewModel& model = window->model();
        ASSERT_TRUE(test::waitUntil([&] { return model.analysisMetrics().has_value(); }, std::chrono::seconds(120)));
        const QString name = QString::fromLatin1(c.name);
        keepWindow(window, name + QStringLiteral("-analysed"));
        for (const auto side : {ComparisonViewModel::Side::left, ComparisonViewModel::Side::right}) {
            const ScenePreview* view = window->pane(side)->preview();
            ASSERT_NE(view, nullptr);
            ASSERT_NE(view->scene(), nullptr);
            EXPECT_LE(test::printedShare(*view->scene(), view->camera(), QSizeF(view->size())), 1.0)
                << "the printed print stands within the pane";
        }
        model.setPosition(0.5);
        keepWindow(window, name + QStringLiteral("-middle"));
        closeWindow(window);
    }
}

// The screen users get (1280 × 800), run by its own X server with a window manager and without
// (see tests/support/on-user-screen): the first launch with fresh settings, the analysis tab on
// the bracket, whose analysis finds risks of all three severities, and the failure screen of a
// file that opens but cannot be read. Every window lies within the screen.
TEST_F(ScreenshotsOnX11, AtTheUsersScreen)
{
    const QString mode = qEnvironmentVariable("STRATAVUE_SCREEN_MODE", QStringLiteral("bare"));
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(screen->geometry().size(), QSize(1280, 800)) << "run by tests/support/on-user-screen";
    const QRect area = screen->availableGeometry();
    {
        // The bundled example given at the first launch, as tools/run does.
        RunningApplication firstLaunch({fixtureFile("cube-prusaslicer-0.2mm.gcode")});
        ASSERT_TRUE(firstLaunch.waitUntilShown());
        keepScreen(QStringLiteral("x11-user-screen-first-launch-") + mode);
        EXPECT_TRUE(firstLaunch.stillRunning());
    }

    store.settings->setValue(QLatin1String(WelcomeWindow::onboardingKey), true);
    app().launch({});
    app().settings().setAnalyzesOnOpen(false);

    // The two brackets printed one after the other have risks of every severity.
    DocumentWindow* window = openFixture("bracket60-prusaslicer-0.2mm-sequential.gcode",
                                         [](DocumentWindow& opened) { return opened.session().analysis() != nullptr; });
    ASSERT_NE(window, nullptr);
    AnalysisViewModel& analysis = *window->session().analysis();
    analysis.run();
    ASSERT_TRUE(test::waitUntil([&] { return analysis.report().has_value(); }, std::chrono::seconds(120)));
    for (const Severity severity : {Severity::info, Severity::warning, Severity::critical})
        EXPECT_GT(analysis.count(severity), 0);
    window->workspace()->inspector()->setTab(InspectorView::Tab::analysis);
    if (!analysis.risks().empty())
        window->session().focus(analysis.risks().front());
    waitForFullPictures(window);
    keepScreen(QStringLiteral("x11-user-screen-analysis-bracket-") + mode);
    const std::optional<QRect> documentFrame = frameOnScreen(*window, mode);
    ASSERT_TRUE(documentFrame.has_value()) << "the window manager never placed the window";
    EXPECT_TRUE(area.contains(*documentFrame)) << "the window lies within the screen";
    EXPECT_EQ(window->workspace()->inspector()->width(), 320);

    // Each sheet opens over its window, centred across it and below its top edge, framed as a
    // dialog of its own: the post-mortem sheet as the others.
    for (const char* sheetName : {"go-to-layer", "post-mortem"}) {
        SCOPED_TRACE(sheetName);
        if (std::string_view(sheetName) == "post-mortem")
            window->viewState()->setShowingPostMortem(true);
        else
            window->viewState()->setShowingGoToLayer(true);
        QPointer<QDialog> sheet = window->sheets().openSheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        const std::optional<QRect> sheetFrame = frameOnScreen(*sheet, mode);
        ASSERT_TRUE(sheetFrame.has_value()) << "the window manager never placed the sheet";
        const std::optional<QRect> windowFrame = frameOnScreen(*window, mode);
        ASSERT_TRUE(windowFrame.has_value()) << "the window manager never placed the window";
        if (mode == QLatin1String("wm")) {
            EXPECT_NE(*sheetFrame, sheet->geometry()) << "the manager framed the sheet";
        }
        QCoreApplication::processEvents();
        keepScreen(QStringLiteral("x11-user-screen-sheet-") + QLatin1String(sheetName) + QLatin1Char('-') + mode);
        EXPECT_TRUE(sheet->isWindow());
        EXPECT_NEAR(sheetFrame->center().x(), windowFrame->center().x(), 16);
        EXPECT_GT(sheet->geometry().top(), window->geometry().top());
        EXPECT_TRUE(area.contains(*sheetFrame));
        sheet->reject();
        ASSERT_TRUE(test::waitUntil([&] { return !sheet || !sheet->isVisible(); }));
    }
    closeWindow(window, std::chrono::seconds(10));

    // The settings window: one title and one size on every page, within the screen.
    SettingsWindow* settingsWindow = app().showSettingsWindow();
    ASSERT_NE(settingsWindow, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settingsWindow));
    std::optional<QSize> settingsSize;
    for (const SettingsPage page : {SettingsPage::general, SettingsPage::cost, SettingsPage::printers}) {
        settingsWindow->selectPage(page);
        QCoreApplication::processEvents();
        keepScreen(QStringLiteral("x11-user-screen-settings-") + toString(page) + QLatin1Char('-') + mode);
        EXPECT_EQ(settingsWindow->windowTitle(), QString::fromUtf8("Réglages"));
        if (settingsSize) {
            EXPECT_EQ(settingsWindow->size(), *settingsSize);
        }
        settingsSize = settingsWindow->size();
        const std::optional<QRect> settingsFrame = frameOnScreen(*settingsWindow, mode);
        ASSERT_TRUE(settingsFrame.has_value()) << "the window manager never placed the settings window";
        EXPECT_TRUE(area.contains(*settingsFrame));
    }
    settingsWindow->close();

    // A regular file whose reading fails with an input/output error.
    DocumentWindow* failed = app().documents().openDocument(QStringLiteral("/proc/self/mem"));
    ASSERT_NE(failed, nullptr);
    QPointer<DocumentWindow> failedGuard = failed;
    ASSERT_TRUE(test::waitUntil([&] {
        return failedGuard &&
               failedGuard->workspace()->phaseOverlay()->screen() == DocumentPhaseOverlay::Screen::failure;
    }));
    keepScreen(QStringLiteral("x11-user-screen-failure-unreadable-") + mode);
    const std::optional<QRect> failedFrame = frameOnScreen(*failed, mode);
    ASSERT_TRUE(failedFrame.has_value()) << "the window manager never placed the window";
    EXPECT_TRUE(area.contains(*failedFrame)) << "the window lies within the screen";
    failed->close();
}

// The screen users get (1280 × 800, see tests/support/on-user-screen): the example cube, both
// cubes of the fixtures, the bracket and the tower just opened stand whole in the 3D view, skirt
// and brim included; the case's analysis tab, found behind another tab, shows its last risk whole
// the first time it shows.
TEST_F(ScreenshotsOnX11, PrintsJustOpenedAtTheUsersScreen)
{
    const QString mode = qEnvironmentVariable("STRATAVUE_SCREEN_MODE", QStringLiteral("bare"));
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1280, 800))
        << "run by tests/support/on-user-screen";
    store.settings->setValue(QLatin1String(WelcomeWindow::onboardingKey), true);
    app().launch({});
    app().settings().setAnalyzesOnOpen(false);

    struct Case {
        const char* file;
        const char* name;
    };
    for (const Case& c :
         {Case{"cube-prusaslicer-0.2mm.gcode", "cube"}, Case{"cube-cura-0.2mm.gcode", "cube-cura"},
          Case{"bracket-prusaslicer-0.2mm.gcode", "bracket"}, Case{"examples/temperature-tower.gcode", "tower"}}) {
        SCOPED_TRACE(c.name);
        DocumentWindow* window = openFixture(c.file);
        ASSERT_NE(window, nullptr);
        // Ready once the view, made a few turns after the job arrives, shows its picture at rest.
        ASSERT_TRUE(test::waitUntil([&] {
            const ScenePreview* shown = window->workspace()->scenePreview();
            return shown != nullptr && shown->showsCompletePicture();
        }));
        waitForFullPictures(window);
        const ScenePreview* view = window->workspace()->scenePreview();
        ASSERT_NE(view->scene(), nullptr);
        EXPECT_LE(test::printedShare(*view->scene(), view->camera(), QSizeF(view->size())), 1.0)
            << "the printed print stands within the view";
        keepScreen(QStringLiteral("x11-user-screen-opened-") + QLatin1String(c.name) + QLatin1Char('-') + mode);
        closeWindow(window, std::chrono::seconds(10));
    }

    DocumentWindow* window = openFixture("examples/case.gcode",
                                         [](DocumentWindow& opened) { return opened.session().analysis() != nullptr; });
    ASSERT_NE(window, nullptr);
    AnalysisViewModel& analysis = *window->session().analysis();
    analysis.run();
    ASSERT_TRUE(test::waitUntil([&] { return analysis.report().has_value(); }, std::chrono::seconds(120)));
    InspectorView* inspector = window->workspace()->inspector();
    ASSERT_NE(inspector->tab(), InspectorView::Tab::analysis);
    inspector->setTab(InspectorView::Tab::analysis);
    waitForFullPictures(window);
    keepScreen(QStringLiteral("x11-user-screen-analysis-case-") + mode);
    const auto* tab = inspector->page(InspectorView::Tab::analysis)->findChild<AnalysisTab*>();
    ASSERT_NE(tab, nullptr);
    const RiskList& list = tab->riskList();
    ASSERT_GT(list.rowCount(), 0u);
    const QRect lastRow = list.rowRect(list.rowCount() - 1);
    EXPECT_LE(lastRow.bottom(), list.height() - 1) << "the last row lies within the list";
    EXPECT_TRUE((QRegion(lastRow) - list.visibleRegion()).isEmpty()) << "the whole last row is in view";
    closeWindow(window, std::chrono::seconds(10));
}
