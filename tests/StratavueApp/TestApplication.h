#pragma once

#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace stratavue::test {

// The one QApplication of the test program, created on first use (offscreen platform).
void ensureApplication();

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
