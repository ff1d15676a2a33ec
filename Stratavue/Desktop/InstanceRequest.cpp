/*
 * Turns a request into bytes and back; encoded() and decode() must keep the same field order and
 * stream version.
 */
#include "Stratavue/Desktop/InstanceRequest.h"

#include <QDataStream>
#include <QDir>
#include <QIODevice>

namespace stratavue {

namespace {

constexpr quint32 magic = 0x53564931; // "SVI1"

} // namespace

QByteArray InstanceRequest::encoded() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << magic << showOpenPanel << files;
    return bytes;
}

std::optional<InstanceRequest> InstanceRequest::decode(const QByteArray& bytes)
{
    if (bytes.size() > maximumSize)
        return std::nullopt;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 readMagic = 0;
    InstanceRequest request;
    in >> readMagic >> request.showOpenPanel >> request.files;
    // Bytes left after the last field also make the record malformed, so a longer layout is
    // refused rather than half read.
    if (in.status() != QDataStream::Ok || readMagic != magic || !in.atEnd())
        return std::nullopt;
    // A relative path would resolve against the running instance's working directory, not the
    // later launch's.
    for (const QString& file : request.files) {
        if (file.isEmpty() || !QDir::isAbsolutePath(file) || file.contains(QChar(0)))
            return std::nullopt;
    }
    return request;
}

} // namespace stratavue
