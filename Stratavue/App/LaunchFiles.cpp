/*
 * Sorts a launch's arguments into absolute paths to open and refusal texts, both in the order
 * given, without opening a file.
 */
#include "Stratavue/App/LaunchFiles.h"

#include "Stratavue/App/StratavueAppStrings.h"
#include "Stratavue/Model/AppStrings.h"

#include <QDir>
#include <QFileInfo>

namespace stratavue {

LaunchFiles checkedLaunchFiles(const QStringList& arguments, const QString& workingFolder)
{
    LaunchFiles files;
    for (const QString& argument : arguments) {
        if (argument.trimmed().isEmpty()) {
            files.refusals.append(AppStrings::launchArgumentEmpty());
            continue;
        }
        // The folder counts for relative arguments; an absolute one ignores it.
        const QFileInfo info(QDir(workingFolder), argument);
        const QString path = QDir::cleanPath(info.absoluteFilePath());
        // Existence is tested first: isFile() is also false for a missing path, which would give
        // the wrong refusal.
        if (!info.exists())
            files.refusals.append(AppStrings::launchArgumentMissing(path));
        else if (!info.isFile())
            files.refusals.append(AppStrings::launchArgumentNotFile(path));
        else if (!info.isReadable())
            files.refusals.append(AppStrings::launchArgumentUnreadable(path));
        else
            files.accepted.append(path);
    }
    return files;
}

} // namespace stratavue
