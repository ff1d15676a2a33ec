#pragma once

#include "Stratavue/Model/InMemoryKeyStore.h"
#include "Stratavue/Model/StudioSettings.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <utility>
#include <vector>

namespace stratavue::test {

// A settings file in a temporary folder of its own, never the user's configuration; other files
// of the test may go beside it.
class SettingsFile {
public:
    SettingsFile();

    const QString& path() const { return path_; }
    QString folderPath() const { return folder_.path(); }
    QString filePath(const QString& name) const { return folder_.filePath(name); }

    // Replaces the file with this INI text.
    void writeRaw(const QByteArray& ini) const;
    // Stores the values through QSettings and writes them to disk.
    void write(const std::vector<std::pair<QString, QVariant>>& values) const;
    // A fresh view of the file, as a new process would see it.
    std::unique_ptr<QSettings> open() const;

private:
    QTemporaryDir folder_;
    QString path_;
};

// A settings store open on a file of its own, with the test program's application made.
struct TemporaryStore {
    SettingsFile file;
    std::unique_ptr<QSettings> settings;

    TemporaryStore();
    QString path(const QString& name) const { return file.filePath(name); }
    // Every key with its value, to prove that nothing was written.
    QVariantMap snapshot() const;
};

// The studio settings on a temporary store, with keys kept in memory.
struct TestSettings {
    TemporaryStore file;
    QSettings& store = *file.settings;
    InMemoryKeyStore keys;
    StudioSettings settings{store, keys};
};

} // namespace stratavue::test
