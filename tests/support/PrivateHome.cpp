/*
 * Gives a child process an environment whose configuration, data and runtime folders lie in a
 * temporary home.
 */
#include "tests/support/PrivateHome.h"

#include <QDir>
#include <QFile>

namespace stratavue::test {

QProcessEnvironment PrivateHome::environment() const
{
    const QString runtime = filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    // The folder must exist before its permissions can be set; the XDG rules want it accessible to
    // its owner alone.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return environment;
}

} // namespace stratavue::test
