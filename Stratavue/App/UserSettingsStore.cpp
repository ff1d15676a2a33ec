/*
 * Opens the user's settings without letting QSettings touch a path that exists but is not a
 * regular file, such as a folder or a pipe. The candidate paths are checked first, and the result
 * decides between the usual store, the user's own file alone, or a temporary file for this
 * session. The returned object carries the store together with the folder it may depend on.
 */
#include "Stratavue/App/UserSettingsStore.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <sys/stat.h>

namespace stratavue {

namespace {

// Notes for developers: the user is told in French, in the window; QT_LOGGING_RULES
// ("com.orvalent.stratavue.settings.warning=true") shows these too.
Q_LOGGING_CATEGORY(storeLog, "com.orvalent.stratavue.settings", QtCriticalMsg)

} // namespace

QStringList UserSettingsStore::filesRead(const QString& organization, const QString& application)
{
    // Where Qt looks on this platform: the user's configuration folder, then the system's.
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString system = QLibraryInfo::path(QLibraryInfo::SettingsPath);
    const QString own = organization + QLatin1Char('/') + application + QStringLiteral(".conf");
    const QString shared = organization + QStringLiteral(".conf");
    // The order matters: open() takes the first entry as the user's own file and the others as
    // shared fallbacks.
    return {QDir(user).filePath(own), QDir(user).filePath(shared), QDir(system).filePath(own),
            QDir(system).filePath(shared)};
}

bool UserSettingsStore::standsButIsNotAFile(const QString& path)
{
    struct stat status {};
    // stat() follows links, so a link to a regular file passes. A missing file makes it fail and
    // gives false, so a first run takes the normal way.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode);
}

UserSettingsStore UserSettingsStore::open(const QString& organization, const QString& application)
{
    const QStringList files = filesRead(organization, application);
    UserSettingsStore opened;
    if (standsButIsNotAFile(files.first())) {
        qCWarning(storeLog) << "the settings file is not a regular file; left as it is, this session's settings"
                               " are kept apart:"
                            << files.first();
        opened.notAFile = files.first();
        // QTemporaryDir deletes its folder when destroyed, so it must outlive the store writing
        // there.
        opened.sessionFolder = std::make_unique<QTemporaryDir>();
        // Without a temporary folder the store writes nowhere: its file's folder cannot exist.
        const QString name = application + QStringLiteral(".conf");
        const QString path = opened.sessionFolder->isValid() ? opened.sessionFolder->filePath(name)
                                                             : QStringLiteral("/dev/null/") + name;
        opened.store = std::make_unique<QSettings>(path, QSettings::IniFormat);
        return opened;
    }
    for (qsizetype i = 1; i < files.size(); ++i) {
        if (standsButIsNotAFile(files.at(i))) {
            qCWarning(storeLog) << "a shared settings file is not a regular file; left unread:" << files.at(i);
            // Naming the file by path turns off QSettings' fallbacks, so no shared file is read,
            // not even the regular ones; the user's own settings still load and save.
            opened.store = std::make_unique<QSettings>(files.first(), QSettings::IniFormat);
            return opened;
        }
    }
    opened.store = std::make_unique<QSettings>(organization, application);
    return opened;
}

} // namespace stratavue
