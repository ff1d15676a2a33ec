#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace stratavue {

// The user's settings store for an organization and an application, opened without ever reading
// through something at a settings file's name that is not a regular file. Qt reads the files in
// the store's constructor: its open() of a FIFO waits for a writer that never comes, and a folder or
// a device holds no settings and takes none. Such a thing is left where it is. When it stands at
// the user's own file, the store holds this session's settings alone, in a private temporary folder,
// starting from the defaults; when it stands at one of the shared files Qt reads beside it, only the
// user's own file is read. GUI thread.
struct UserSettingsStore {
    std::unique_ptr<QSettings> store;
    // Holds the store's file when the user's own could not be used; removed after the store.
    std::unique_ptr<QTemporaryDir> sessionFolder;
    // The user's own settings file when it stands but is not a regular file.
    QString notAFile;

    static UserSettingsStore open(const QString& organization, const QString& application);
    // The files Qt reads for these names, the user's own first, then the organization's, then the
    // system's.
    static QStringList filesRead(const QString& organization, const QString& application);
    // Whether something stands at `path` (through links) and is not a regular file.
    static bool standsButIsNotAFile(const QString& path);
};

} // namespace stratavue
