#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace stratavue::test {

// What the server answers to every request until told otherwise.
struct CannedReply {
    int statusCode = 200;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers; // beside Content-Length and Connection
    bool silent = false;                              // reads the request and never answers
    // A chunked body that never ends: as fast as the client takes it, or one byte per interval.
    enum class Stream { none, flood, drip };
    Stream stream = Stream::none;
    std::chrono::milliseconds dripInterval{500};

    static CannedReply answer(int statusCode, QByteArray body = {})
    {
        CannedReply reply;
        reply.statusCode = statusCode;
        reply.body = std::move(body);
        return reply;
    }
    static CannedReply silence()
    {
        CannedReply reply;
        reply.silent = true;
        return reply;
    }
    static CannedReply flood()
    {
        CannedReply reply;
        reply.stream = Stream::flood;
        return reply;
    }
    static CannedReply drip(std::chrono::milliseconds interval)
    {
        CannedReply reply;
        reply.stream = Stream::drip;
        reply.dripInterval = interval;
        return reply;
    }
    CannedReply withHeader(QByteArray name, QByteArray value) &&
    {
        headers.append({std::move(name), std::move(value)});
        return std::move(*this);
    }
};

// One request as it arrived: its request line and its headers (names in lower case).
struct RecordedRequest {
    QByteArray method;
    QByteArray target;
    QMap<QByteArray, QByteArray> headers;
};

// A small HTTP/1.1 server on 127.0.0.1 and a port of the system's choice, answering every request
// with the canned reply and recording what it received. Lives on the test's thread.
class CannedHttpServer : public QTcpServer {
public:
    CannedHttpServer();

    void setReply(CannedReply reply) { reply_ = std::move(reply); }
    // The next requests get these, one each in order, before the canned reply again.
    void queueReplies(QList<CannedReply> replies) { queued_ += std::move(replies); }
    // From now on, a request without this X-Api-Key gets `refusal` instead, as from a Moonraker
    // with no trusted clients or a PrusaLink.
    void requireKey(QByteArray key, CannedReply refusal)
    {
        requiredKey_ = std::move(key);
        refusal_ = std::move(refusal);
    }
    const std::vector<RecordedRequest>& requests() const { return requests_; }
    // Connections that the client closed before the server answered.
    int abandonedConnections() const { return abandoned_; }
    // Body bytes handed to the system for streamed replies, and how many of those streams the
    // client has closed.
    qint64 streamedBytes() const { return streamed_; }
    int closedStreams() const { return closedStreams_; }
    // "host:port", as a user would type it for this server.
    QString hostText() const;
    QUrl url(const QString& path) const;

private:
    void accept();
    void read(QTcpSocket* socket);
    void startStream(QTcpSocket* socket);

    CannedReply reply_;
    QList<CannedReply> queued_;
    std::optional<QByteArray> requiredKey_;
    CannedReply refusal_;
    std::vector<RecordedRequest> requests_;
    int abandoned_ = 0;
    qint64 streamed_ = 0;
    int closedStreams_ = 0;
};

} // namespace stratavue::test
