#include "GcodeLive/StatusRequest.h"

#include "GcodeLive/LiveNetworkSession.h"

#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace stratavue {

namespace {

// Reads one reply as it arrives. A child of the session, made right after its reply, so that a
// session destroyed mid-request takes both with it and nothing is called.
class ReplyReader : public QObject {
public:
    ReplyReader(LiveNetworkSession& session, QNetworkReply* reply, std::stop_token stop,
                std::function<void(const StatusReply&)> finish)
        : QObject(&session), session_(&session), reply_(reply), stop_(std::move(stop)), finish_(std::move(finish))
    {
        // The network layer holds no more than this unread, however fast a printer sends.
        reply->setReadBufferSize(statusReadBufferBytes);
        connect(reply, &QNetworkReply::readyRead, this, [this] { readAvailable(); });
        connect(reply, &QNetworkReply::finished, this, [this] { finished(); });
        // The session's transfer timeout only counts silence: a printer that sends a byte now and
        // then would keep the request open for ever without this.
        deadline_.setSingleShot(true);
        connect(&deadline_, &QTimer::timeout, this, [this] {
            answer_.pastDeadline = true;
            abort();
        });
        deadline_.start(session.requestDeadline());
        // Runs on the thread that requests stop: the abort itself happens on the reply's thread.
        abortOnStop_.emplace(stop_, Aborter{this});
    }

private:
    struct Aborter {
        ReplyReader* reader;
        void operator()() const
        {
            QMetaObject::invokeMethod(
                reader, [r = reader] { r->abort(); }, Qt::AutoConnection);
        }
    };

    void abort()
    {
        if (reply_ && reply_->isRunning()) {
            reply_->abort();
        }
    }

    void readAvailable()
    {
        while (!answer_.oversized && reply_ && reply_->bytesAvailable() > 0) {
            // One byte past the limit is enough to know the body is too large.
            const qint64 room = maximumStatusReplyBytes + 1 - answer_.body.size();
            answer_.body += reply_->read(std::min<qint64>(room, reply_->bytesAvailable()));
            if (answer_.body.size() > maximumStatusReplyBytes) {
                answer_.oversized = true;
                answer_.body.clear();
                // At once: whatever else is on its way is dropped with the connection.
                abort();
            }
        }
    }

    void finished()
    {
        deadline_.stop();
        if (!stop_.stop_requested()) {
            if (reply_->isReadable()) {
                readAvailable();
            }
            const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (status.isValid()) {
                answer_.statusCode = status.toInt();
            }
            answer_.error = reply_->error();
            // Delivered from the event loop rather than from within the reply's signal, so that
            // the caller may drop the session or the client as it handles the answer.
            postToSession(*session_, stop_,
                          [finish = std::move(finish_), answer = std::move(answer_)] { finish(answer); });
        }
        reply_->deleteLater();
        deleteLater();
    }

    LiveNetworkSession* session_;
    QPointer<QNetworkReply> reply_;
    std::stop_token stop_;
    std::function<void(const StatusReply&)> finish_;
    StatusReply answer_;
    QTimer deadline_;
    std::optional<std::stop_callback<Aborter>> abortOnStop_;
};

} // namespace

void postToSession(LiveNetworkSession& session, std::stop_token stop, std::function<void()> deliver)
{
    QMetaObject::invokeMethod(
        &session,
        [stop = std::move(stop), deliver = std::move(deliver)] {
            if (!stop.stop_requested()) {
                deliver();
            }
        },
        Qt::QueuedConnection);
}

void sendStatusRequest(LiveNetworkSession& session, const QNetworkRequest& request, std::stop_token stop,
                       std::function<void(const StatusReply& reply)> finish)
{
    if (stop.stop_requested()) {
        return;
    }
    QNetworkReply* reply = session.get(request);
    // The reply's signals come from the event loop, so the reader is in place before any arrives.
    new ReplyReader(session, reply, std::move(stop), std::move(finish));
}

LiveResult statusResult(const StatusReply& reply, int acceptedStatus,
                        std::optional<LiveStatus> (*decode)(const QByteArray& body))
{
    if (reply.pastDeadline) {
        return LiveTransportError{QNetworkReply::TimeoutError};
    }
    if (!reply.statusCode) {
        return LiveTransportError{reply.error};
    }
    if (*reply.statusCode != acceptedStatus) {
        return LiveError::httpStatus(*reply.statusCode);
    }
    if (reply.oversized) {
        return LiveError::malformedResponse();
    }
    if (reply.error != QNetworkReply::NoError) {
        return LiveTransportError{reply.error};
    }
    if (auto status = decode(reply.body)) {
        return *std::move(status);
    }
    return LiveError::malformedResponse();
}

void setAPIKeyHeader(QNetworkRequest& request, const QString& key)
{
    const QByteArray bytes = key.toUtf8();
    const bool sendable = std::none_of(bytes.begin(), bytes.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
    if (!bytes.isEmpty() && sendable) {
        request.setRawHeader(QByteArrayLiteral("X-Api-Key"), bytes);
    }
}

} // namespace stratavue
