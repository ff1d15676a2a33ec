#pragma once

#include "Stratavue/App/StratavueApp.h"
#include "Stratavue/Documents/DocumentController.h"
#include "Stratavue/Documents/DocumentWindow.h"
#include "Stratavue/Model/InMemoryKeyStore.h"
#include "Stratavue/Scene/SceneViewWidget.h"

#include "tests/support/Fixtures.h"
#include "tests/support/SettledGrab.h"
#include "tests/support/TemporarySettings.h"
#include "tests/support/TestAppEnvironment.h"
#include "tests/support/TestApplication.h"
#include "tests/support/TestArtifacts.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace stratavue::test {

// The base of the tests that open documents in the application on the X server that tools/test
// starts (xvfb-run with QT_QPA_PLATFORM=xcb); on any other platform they skip. The application
// runs on temporary settings and keys kept in memory; its pictures are kept among the artefacts.
class X11DocumentTest : public ::testing::Test {
protected:
    using Ready = std::function<bool(DocumentWindow&)>;

    void SetUp() override
    {
        ensureApplication();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (xvfb-run with QT_QPA_PLATFORM=xcb)";
    }

    // The application, made on first use from `environment`, which a test may change before.
    StratavueApp& app()
    {
        if (!app_)
            app_ = std::make_unique<StratavueApp>(environment);
        return *app_;
    }

    // The path of a file of the shared fixtures; the test fails, naming it, when it is missing.
    static QString fixtureFile(std::string_view name) { return QString::fromStdString(fixturePath(name).string()); }

    // A document that can be replayed: its player is made.
    static bool isReplayable(DocumentWindow& window) { return window.playerController() != nullptr; }

    // Opens a file of the shared fixtures in a document window and waits until `ready` holds for
    // it (no wait without one); null, with the test failed, when no window opens or it never gets
    // ready.
    DocumentWindow* openFixture(std::string_view name, const Ready& ready = isReplayable,
                                std::chrono::milliseconds timeout = std::chrono::seconds(60))
    {
        const QString path = fixtureFile(name);
        DocumentWindow* window = app().documents().openDocument(path);
        if (window == nullptr) {
            ADD_FAILURE() << "no document window for " << path.toStdString();
            return nullptr;
        }
        const QPointer<DocumentWindow> guard = window;
        if (ready && !waitUntil([&] { return guard && ready(*guard); }, timeout)) {
            ADD_FAILURE() << "the document window of " << path.toStdString() << " did not get ready";
            return nullptr;
        }
        return window;
    }

    // Closes the window and waits until it is gone.
    static void closeWindow(QWidget* window, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        const QPointer<QWidget> guard = window;
        window->close();
        ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }, timeout)) << "the window stayed open";
    }

    // Kept once its 3D views show their full pictures (a software renderer builds them over a few
    // seconds) and the window's picture has stopped changing.
    static void keepWindow(QWidget* window, const QString& name)
    {
        waitForFullPictures(window);
        keepPicture(settledGrab(window), QStringLiteral("StratavueApp"), name);
    }

    // Waits, at most a minute, until every shown 3D view of the window shows its full picture.
    static void waitForFullPictures(QWidget* window)
    {
        const QPointer<QWidget> guard = window;
        waitUntil(
            [&] {
                if (!guard)
                    return true;
                for (const SceneViewWidget* view : guard->findChildren<SceneViewWidget*>()) {
                    if (view->isVisible() && (view->framesDrawn() == 0 || !view->showsCompletePicture()))
                        return false;
                }
                return true;
            },
            std::chrono::seconds(60));
    }

    // Kept as it is now: for a window whose picture moves on its own (a replay running).
    static void keepWindowNow(QWidget* window, const QString& name)
    {
        keepPicture(window->screen()->grabWindow(window->winId()).toImage(), QStringLiteral("StratavueApp"), name);
    }

    TemporaryStore store;
    InMemoryKeyStore keys;
    StratavueApp::Environment environment = temporaryEnvironment(store, keys);

private:
    std::unique_ptr<StratavueApp> app_;
};

} // namespace stratavue::test
