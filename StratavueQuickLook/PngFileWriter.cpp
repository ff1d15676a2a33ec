#include "StratavueQuickLook/PngFileWriter.h"

#include "GcodeCore/WholeFileWriter.h"
#include "StratavueQuickLook/ProcessLimits.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <span>

namespace stratavue {

std::optional<QString> writePngFile(const QImage& picture, const std::filesystem::path& destination)
{
    QByteArray encoded;
    QBuffer buffer(&encoded);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG")) {
        return QStringLiteral("the PNG encoder failed");
    }
    // From here on the time limits wait: their handler ends the program at once, and a temporary
    // file must not outlive it.
    ProcessLimits::holdTimeLimits();

    try {
        // The file manager names a fresh path; a link found there is replaced, never written through.
        WholeFileWriter writer(destination, WholeFileWriter::SystemCalls::posix(), WholeFileWriter::Links::replace);
        writer.write(std::as_bytes(std::span(encoded.constData(), std::size_t(encoded.size()))));
        writer.commit();
    } catch (const FileWriteError& error) {
        return QString::fromLocal8Bit(error.what());
    }
    return std::nullopt;
}

} // namespace stratavue
