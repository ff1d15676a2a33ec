/*
 * Asks a PrusaLink printer for its current job and turns the answer into a LiveStatus. status
 * builds the URL and request and hands them to sendStatusRequest; the reply comes back through
 * resultOf, which deals with the "no job" answer itself and leaves the rest to statusResult and
 * decodeStatus. The client does not own its session, which may be destroyed first.
 */
#include "GcodeLive/PrusaLinkClient.h"

#include "GcodeLive/JsonMemberReader.h"
#include "GcodeLive/PrinterReplyJson.h"
#include "GcodeLive/StatusRequest.h"

#include <QJsonDocument>
#include <QNetworkRequest>

#include <algorithm>
#include <cmath>
#include <utility>

namespace stratavue {

namespace {

constexpr int jobStatus = 200;
constexpr int noJobStatus = 204;

LiveStatus::State stateFromText(const std::optional<QString>& text)
{
    if (!text) {
        return LiveStatus::State::idle;
    }
    // Compared without regard to case. A text not listed here counts as idle, just as a missing
    // state does.
    const QString upper = text->toUpper();
    if (upper == QLatin1String("PRINTING")) {
        return LiveStatus::State::printing;
    }
    if (upper == QLatin1String("PAUSED")) {
        return LiveStatus::State::paused;
    }
    if (upper == QLatin1String("FINISHED")) {
        return LiveStatus::State::complete;
    }
    if (upper == QLatin1String("ERROR") || upper == QLatin1String("ATTENTION")) {
        return LiveStatus::State::error;
    }
    return LiveStatus::State::idle;
}

std::optional<double> fractionOfPercent(std::optional<double> percent)
{
    if (!percent) {
        return std::nullopt;
    }
    const double fraction = *percent / 100.0;
    // 42 gives 0.42 and 150 is capped at 1. Negative, infinite and NaN values give 0, while a
    // missing percentage stays missing.
    if (!std::isfinite(fraction) || fraction <= 0.0) {
        return 0.0;
    }
    return std::min(fraction, 1.0);
}

// PrusaLink answers 204 without a body when no job is under way.
LiveResult resultOf(const StatusReply& reply)
{
    // Tested first because statusResult would report 204 as an HTTP failure, 200 being the only
    // status it accepts here.
    if (reply.statusCode == noJobStatus) {
        return LiveStatus();
    }
    return statusResult(reply, jobStatus, &PrusaLinkClient::decodeStatus);
}

} // namespace

PrusaLinkClient::PrusaLinkClient(PrinterConnection connection, LiveNetworkSession& session, QString apiKey)
    : connection_(std::move(connection)), session_(&session), apiKey_(std::move(apiKey))
{}

std::optional<QUrl> PrusaLinkClient::requestURL(const PrinterConnection& connection)
{
    auto url = connection.baseURL();
    if (!url) {
        return std::nullopt;
    }
    // Only the path is set, so the host and port of the base URL stay as they were.
    url->setPath(QStringLiteral("/api/v1/job"));
    return url;
}

std::optional<LiveStatus> PrusaLinkClient::decodeStatus(const QByteArray& body)
{
    const auto reply = PrinterReplyJson::read(body);
    if (!reply || !reply->document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject job = reply->document.object();
    JsonMemberReader read;
    const auto stateText = read.string(job, QLatin1String("state"));
    const auto percent = read.number(job, QLatin1String("progress"));
    std::optional<QString> fileName;
    if (const auto file = read.object(job, QLatin1String("file"))) {
        const auto name = read.string(*file, QLatin1String("name"));
        const auto displayName = read.string(*file, QLatin1String("display_name"));
        // The display name wins when both are there; with neither, the file name stays empty.
        fileName = displayName ? displayName : name;
    }
    // The same reader served all the reads above, the nested file object included, so this has to
    // come after them.
    if (!read.wellFormed()) {
        return std::nullopt;
    }
    // This interface reports no byte position: the live session then follows by fraction.
    return LiveStatus(stateFromText(stateText), std::move(fileName), fractionOfPercent(percent), std::nullopt,
                      std::nullopt)
        .withUnreadMembers(reply->repairedMembers + read.unreadMembers());
}

void PrusaLinkClient::status(std::stop_token stop, Done done) const
{
    // The session is gone, and with it the event loop target for an answer: done is never called.
    if (!session_) {
        return;
    }
    const auto url = requestURL(connection_);
    if (!url) {
        // Queued rather than called directly, so done does not run inside status, and a stop
        // requested in the meantime drops it.
        postToSession(*session_, std::move(stop), [done = std::move(done)] { done(LiveError::invalidHost()); });
        return;
    }
    QNetworkRequest request(*url);
    // Of two timeouts, the session's and this request's, the shorter wins.
    const int sessionTimeout = session_->transferTimeout();
    // A session value of 0 sets no limit, so the 60000 ms apply; a session value of 20000 would
    // win over them.
    const int ownTimeout = static_cast<int>(requestTimeout.count());
    request.setTransferTimeout(sessionTimeout > 0 ? std::min(sessionTimeout, ownTimeout) : ownTimeout);
    setAPIKeyHeader(request, apiKey_);
    // The callback captures done but not this client, so the client may be destroyed while the
    // request is under way.
    sendStatusRequest(*session_, request, std::move(stop),
                      [done = std::move(done)](const StatusReply& reply) { done(resultOf(reply)); });
}

} // namespace stratavue
