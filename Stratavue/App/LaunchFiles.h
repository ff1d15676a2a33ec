#pragma once

#include <QStringList>

namespace stratavue {

// The files of a launch's command line, checked before anything starts or is handed to a
// running instance: each kept one is an absolute path to a readable regular file; every
// other argument gets one line saying why it was refused.
struct LaunchFiles {
    QStringList accepted;
    QStringList refusals;

    bool operator==(const LaunchFiles&) const = default;
};

// Relative paths are taken from `workingFolder`.
LaunchFiles checkedLaunchFiles(const QStringList& arguments, const QString& workingFolder);

} // namespace stratavue
