#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace stratavue::test {

// A home of its own for a program the test starts, in a temporary folder: its configuration, data
// and runtime folders, never the user's. The runtime folder is private to the user, as a session's is.
class PrivateHome {
public:
    QString path() const { return folder_.path(); }
    QString filePath(const QString& name) const { return folder_.filePath(name); }

    // The system's environment with the configuration, data and runtime folders in this home.
    QProcessEnvironment environment() const;

private:
    QTemporaryDir folder_;
};

} // namespace stratavue::test
