#pragma once

#include "Stratavue/Desktop/InstanceRequest.h"
#include "Stratavue/Desktop/SingleInstance.h"

#include "tests/support/PrivateHome.h"
#include "tests/support/TestArtifacts.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStringList>
#include <QThread>

#include <functional>

namespace stratavue::test {

// Runs the real application in a private home on the test's X display until it shows.
struct RunningApplication {
    PrivateHome home;
    QProcess process;

    // `amend` may change the environment the application starts in, whose folders are the home's.
    explicit RunningApplication(const QStringList& arguments,
                                const std::function<void(QProcessEnvironment&)>& amend = {})
    {
        QProcessEnvironment environment = home.environment();
        if (amend)
            amend(environment);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(STRATAVUE_APP_BINARY), arguments);
    }

    ~RunningApplication()
    {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // Ready when the running instance answers a request on its socket (its event loop turns,
    // its windows are shown) and the screen has settled: two grabs in a row alike and not blank.
    bool waitUntilShown()
    {
        if (!process.waitForStarted(10000))
            return false;
        const QString socket = home.filePath(QStringLiteral("runtime/stratavue.socket"));
        QDeadlineTimer deadline(60000);
        while (!SingleInstance::forward(socket, InstanceRequest{}, 1000)) {
            if (deadline.hasExpired() || process.state() != QProcess::Running)
                return false;
            QThread::msleep(50);
        }
        QImage previous;
        while (!deadline.hasExpired()) {
            const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            if (screen == previous && hasDrawing(screen))
                return true;
            previous = screen;
            QThread::msleep(200);
        }
        return false;
    }

    // The application is still running when the test is done with it: it did not crash.
    bool stillRunning() const { return process.state() == QProcess::Running; }
};

} // namespace stratavue::test
