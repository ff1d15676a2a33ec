#include "StratavueQuickLook/PngFileWriter.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>

namespace stratavue {

std::optional<QString> writePngFile(const QImage& picture, const std::filesystem::path& destination)
{
    QSaveFile file(QFile::decodeName(QByteArray::fromStdString(destination.native())));
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    if (!picture.save(&file, "PNG")) {
        file.cancelWriting();
        return file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("the PNG encoder failed");
    }
    if (!file.commit()) {
        return file.errorString();
    }
    return std::nullopt;
}

} // namespace stratavue
