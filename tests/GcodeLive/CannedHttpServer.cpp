/*
 * Plays scripted HTTP replies over loopback sockets, so that a client can be tested against a real
 * connection. accept() hooks up each new socket, read() gathers bytes until the request head is
 * complete, records it and picks the reply, and startStream() takes over for a body that never
 * ends. How far a connection has come is kept in properties on its socket, while the recorded
 * requests and counters belong to the server. The work is driven by Qt signals, so nothing is
 * answered unless the event loop runs.
 */
#include "tests/GcodeLive/CannedHttpServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace stratavue::test {

namespace {

// Codes without a case get a placeholder: a 503 goes out as "HTTP/1.1 503 Status".
QByteArray reasonPhrase(int statusCode)
{
    switch (statusCode) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 302:
        return "Found";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

QByteArray responseBytes(const CannedReply& reply)
{
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(reply.statusCode) + ' ' + reasonPhrase(reply.statusCode) +
                       "\r\nConnection: close\r\n";
    for (const auto& [name, value] : reply.headers) {
        bytes += name + ": " + value + "\r\n";
    }
    // A 204 may carry neither a body nor a Content-Length, so both are left out even if the reply
    // was given a body.
    if (reply.statusCode != 204) {
        bytes += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    }
    bytes += "\r\n";
    if (reply.statusCode != 204) {
        bytes += reply.body;
    }
    return bytes;
}

RecordedRequest parseRequest(const QByteArray& head)
{
    RecordedRequest request;
    const QList<QByteArray> lines = head.split('\n');
    // Splitting at the line feed leaves a carriage return behind, which trimmed() removes. value()
    // yields an empty array for a missing part, so a short request line is recorded with empty
    // fields.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Skips lines with no name before a colon. A repeated header keeps its last value, because
        // insert() replaces.
        if (colon > 0) {
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
    }
    return request;
}

} // namespace

CannedHttpServer::CannedHttpServer()
{
    connect(this, &QTcpServer::newConnection, this, [this] { accept(); });
    // Port 0 lets the system pick a free port, which serverPort() then reports to hostText() and
    // url().
    listen(QHostAddress::LocalHost, 0);
}

QString CannedHttpServer::hostText() const { return QStringLiteral("127.0.0.1:%1").arg(serverPort()); }

QUrl CannedHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path));
}

void CannedHttpServer::accept()
{
    while (QTcpSocket* socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void CannedHttpServer::read(QTcpSocket* socket)
{
    // Once the head has been handled, later bytes are drained and dropped, so each connection
    // records one request.
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    // The head may arrive in pieces; what has come so far waits on the socket until the blank line
    // is there.
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        socket->setProperty("head", head);
        return;
    }
    socket->setProperty("answered", true);
    requests_.push_back(parseRequest(head.left(end)));
    // Checked before the queue, so a refused request uses up no queued reply.
    if (requiredKey_ && requests_.back().headers.value("x-api-key") != *requiredKey_) {
        socket->write(responseBytes(refusal_));
        socket->disconnectFromHost();
        return;
    }
    if (!queued_.isEmpty()) {
        socket->write(responseBytes(queued_.takeFirst()));
        socket->disconnectFromHost();
        return;
    }
    if (reply_.silent) {
        connect(socket, &QTcpSocket::disconnected, this, [this] { ++abandoned_; });
        return;
    }
    if (reply_.stream != CannedReply::Stream::none) {
        startStream(socket);
        return;
    }
    socket->write(responseBytes(reply_));
    socket->disconnectFromHost();
}

void CannedHttpServer::startStream(QTcpSocket* socket)
{
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
    connect(socket, &QTcpSocket::disconnected, this, [this] { ++closedStreams_; });
    if (reply_.stream == CannedReply::Stream::flood) {
        // Writes more whenever the system has taken most of what was written: as fast as the
        // client reads, without piling up in this process.
        static const QByteArray chunk = [] {
            // 65536 spaces, announced as 10000 in hexadecimal. streamed_ counts these data bytes,
            // not the chunk framing around them.
            const QByteArray data(64 * 1024, ' ');
            return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
        }();
        auto refill = [this, socket] {
            while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * chunk.size()) {
                socket->write(chunk);
                streamed_ += 64 * 1024;
            }
        };
        connect(socket, &QTcpSocket::bytesWritten, this, refill);
        refill();
        return;
    }
    // The socket owns the timer, so the dripping ends when the socket is deleted.
    auto* timer = new QTimer(socket);
    connect(timer, &QTimer::timeout, this, [this, socket] {
        if (socket->state() == QAbstractSocket::ConnectedState) {
            socket->write("1\r\n \r\n");
            ++streamed_;
        }
    });
    timer->start(reply_.dripInterval);
}

} // namespace stratavue::test
