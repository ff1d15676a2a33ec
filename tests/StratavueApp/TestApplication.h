#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSettings>
#include <QTemporaryDir>

#include <QThread>

#include <memory>

namespace stratavue::test {

// The one QApplication of the test program, created on first use (offscreen platform).
void ensureApplication();

// Keeps the GUI thread's event loop turning until the condition holds or time runs out.
template <typename Condition>
bool spinUntil(Condition condition, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// A settings store on a file of its own in a temporary folder: never the user's settings.
struct TemporaryStore {
    QTemporaryDir folder;
    std::unique_ptr<QSettings> settings;

    TemporaryStore();
    QString path(const QString& name) const { return folder.filePath(name); }
    // Every key with its value, to prove that nothing was written.
    QVariantMap snapshot() const;
};

} // namespace stratavue::test
