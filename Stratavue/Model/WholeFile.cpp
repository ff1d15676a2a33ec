/*
 * Adapts Qt paths and byte arrays to WholeFileWriter, handing over the bytes as a view rather than
 * a copy.
 */
#include "Stratavue/Model/WholeFile.h"

#include <QFile>

#include <span>

namespace stratavue::WholeFile {

// encodeName() applies Qt's own file-name encoding.
std::filesystem::path nativePath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

void write(const QString& path, const QByteArray& bytes, WholeFileWriter::Replace replace)
{
    WholeFileWriter::writeWhole(
        nativePath(path), std::as_bytes(std::span(bytes.constData(), static_cast<std::size_t>(bytes.size()))), replace);
}

} // namespace stratavue::WholeFile
