/*
 * Turns a file-read error into text. The name toString gives a code is both the prefix of what()
 * and the AppStrings key of the reason, so a name without a table row would be shown as it is.
 */
#include "Stratavue/Model/DocumentError.h"

#include "Stratavue/Model/AppStrings.h"

#include <QFileInfo>

namespace stratavue {

// The base is initialised before path_, so the message copies path before it is moved from.
DocumentError::DocumentError(Code code, std::string path)
    : std::runtime_error(std::string(toString(code)) + ": " + path), code_(code), path_(std::move(path))
{}

QString reasonText(const DocumentError& error) { return AppStrings::text(QString::fromLatin1(error.codeName())); }

QString failureText(const DocumentError& error)
{
    // The name alone: the full path is long and says nothing the window title does not.
    const QString name = QFileInfo(QString::fromStdString(error.path())).fileName();
    return AppStrings::fileReadFailure(name, reasonText(error));
}

std::string_view DocumentError::codeName() const { return toString(code_); }

std::string_view toString(DocumentError::Code code)
{
    switch (code) {
    case DocumentError::Code::fileReadCorruptFile:
        return "fileReadCorruptFile";
    case DocumentError::Code::fileReadNoSuchFile:
        return "fileReadNoSuchFile";
    case DocumentError::Code::fileReadNoPermission:
        return "fileReadNoPermission";
    case DocumentError::Code::fileReadUnknown:
        return "fileReadUnknown";
    }
    // Reached only by a value outside the enumeration.
    return "fileReadUnknown";
}

} // namespace stratavue
