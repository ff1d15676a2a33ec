#pragma once

#include "GcodeCore/WholeFileWriter.h"

#include <QByteArray>
#include <QString>

#include <filesystem>

// WholeFileWriter for the application's Qt side: paths as Qt holds them, bytes in a QByteArray.
// Any thread.
namespace stratavue::WholeFile {

// The file-system form of a path as QFile would open it.
std::filesystem::path nativePath(const QString& path);

// Writes `bytes` as the whole file at `path`. Throws FileWriteError; the file is then as it was.
void write(const QString& path, const QByteArray& bytes,
           WholeFileWriter::Replace replace = WholeFileWriter::Replace::existing);

} // namespace stratavue::WholeFile
