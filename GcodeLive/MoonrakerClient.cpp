/*
 * Asks Moonraker for three Klipper objects in one GET and turns the reply into a status or an
 * error. status() builds the URL and sends the request, and the reply then goes through resultOf,
 * which picks out the 503 of a disconnected Klipper and has other replies judged with decodeStatus
 * as the body decoder. Decoding reads all members through one shared reader, then lets the
 * firmware's state override the job's. The URL, decoding and result steps are static and use no
 * client state.
 */
#include "GcodeLive/MoonrakerClient.h"

#include "GcodeLive/JsonMemberReader.h"
#include "GcodeLive/PrinterReplyJson.h"
#include "GcodeLive/StatusRequest.h"

#include <QJsonDocument>
#include <QNetworkRequest>

#include <QStringList>

#include <cmath>
#include <tuple>
#include <utility>

namespace stratavue {

namespace {

constexpr int acceptedStatus = 200;
constexpr int unavailableStatus = 503;

// print_stats' states, lower case; any other spelling, and "standby", is no job under way.
LiveStatus::State jobStateFromText(const std::optional<QString>& text)
{
    if (!text) {
        return LiveStatus::State::idle;
    }
    for (const auto& [name, state] :
         {std::pair{"printing", LiveStatus::State::printing}, std::pair{"paused", LiveStatus::State::paused},
          std::pair{"complete", LiveStatus::State::complete}, std::pair{"cancelled", LiveStatus::State::cancelled},
          std::pair{"error", LiveStatus::State::error}}) {
        if (*text == QLatin1String(name)) {
            return state;
        }
    }
    return LiveStatus::State::idle;
}

// webhooks' states: after an emergency stop or a Klipper error, print_stats still tells the job's
// last state ("paused", "standby"); only webhooks tells that Klipper itself has stopped
// ("shutdown", "error") or is still connecting to its micro-controller ("startup"). None while
// Klipper is ready.
std::optional<LiveStatus::State> firmwareState(const std::optional<QString>& webhooksState)
{
    if (!webhooksState) {
        return std::nullopt;
    }
    if (*webhooksState == QLatin1String("startup")) {
        return LiveStatus::State::firmwareStarting;
    }
    if (*webhooksState == QLatin1String("shutdown") || *webhooksState == QLatin1String("error")) {
        return LiveStatus::State::firmwareStopped;
    }
    return std::nullopt;
}

// An empty message is none.
std::optional<QString> nonEmpty(std::optional<QString> text)
{
    // Trimming serves the test alone; a message with visible text keeps its surrounding white
    // space.
    if (text && text->trimmed().isEmpty()) {
        return std::nullopt;
    }
    return text;
}

// Moonraker answers 503 with {"error": {"message": "Klippy Host not connected", …}} while Klipper
// is not running behind it.
bool saysKlippyNotConnected(const QByteArray& body)
{
    const auto reply = PrinterReplyJson::read(body);
    if (!reply || !reply->document.isObject()) {
        return false;
    }
    JsonMemberReader read;
    // The reader's records are not consulted here: a member of the wrong type comes back absent,
    // which counts as no match.
    const auto error = read.object(reply->document.object(), QLatin1String("error"));
    const auto message = error ? read.string(*error, QLatin1String("message")) : std::nullopt;
    return message && message->contains(QLatin1String("Klippy"), Qt::CaseInsensitive) &&
           message->contains(QLatin1String("not connected"), Qt::CaseInsensitive);
}

// Truncates toward zero; none when the result does not fit a signed 64-bit integer.
std::optional<std::int64_t> wholeBytes(std::optional<double> value)
{
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    const double truncated = std::trunc(*value);
    constexpr double lowest = -9223372036854775808.0; // -2^63, exact in a double
    constexpr double beyond = 9223372036854775808.0;  // 2^63
    // The largest 64-bit integer, 2^63 - 1, has no exact double and rounds to 2^63, so the upper
    // test must exclude that value itself. Converting a double outside the range would be
    // undefined behaviour.
    if (truncated < lowest || truncated >= beyond) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(truncated);
}

} // namespace

MoonrakerClient::MoonrakerClient(PrinterConnection connection, LiveNetworkSession& session, QString apiKey)
    : connection_(std::move(connection)), session_(&session), apiKey_(std::move(apiKey))
{}

std::optional<QUrl> MoonrakerClient::requestURL(const PrinterConnection& connection)
{
    auto url = connection.baseURL();
    if (!url) {
        return std::nullopt;
    }
    // Replaces any path the base URL carries.
    url->setPath(QStringLiteral("/printer/objects/query"));
    // Bare object names ask for all fields of each object. decodeStatus looks the objects up under
    // these same names, so the two must change together.
    url->setQuery(QStringLiteral("print_stats&virtual_sdcard&webhooks"));
    if (!url->isValid()) {
        return std::nullopt;
    }
    return url;
}

std::optional<LiveStatus> MoonrakerClient::decodeStatus(const QByteArray& body)
{
    const auto reply = PrinterReplyJson::read(body);
    if (!reply || !reply->document.isObject()) {
        return std::nullopt;
    }
    JsonMemberReader read;
    const auto result = read.object(reply->document.object(), QLatin1String("result"));
    const auto objects = result ? read.object(*result, QLatin1String("status")) : std::nullopt;
    // Without "result" or "status" there is nothing to decode. The three objects below are
    // optional by contrast: an empty "status" gives an idle status with no other values.
    if (!objects) {
        return std::nullopt;
    }
    std::optional<QString> stateText;
    std::optional<QString> fileName;
    std::optional<QString> jobMessage;
    if (const auto printStats = read.object(*objects, QLatin1String("print_stats"))) {
        stateText = read.string(*printStats, QLatin1String("state"));
        fileName = read.string(*printStats, QLatin1String("filename"));
        jobMessage = read.string(*printStats, QLatin1String("message"));
    }
    std::optional<QString> webhooksState;
    std::optional<QString> firmwareMessage;
    if (const auto webhooks = read.object(*objects, QLatin1String("webhooks"))) {
        webhooksState = read.string(*webhooks, QLatin1String("state"));
        firmwareMessage = read.string(*webhooks, QLatin1String("state_message"));
    }
    std::optional<double> progress;
    std::optional<double> filePosition;
    std::optional<double> fileSize;
    if (const auto sdcard = read.object(*objects, QLatin1String("virtual_sdcard"))) {
        progress = read.number(*sdcard, QLatin1String("progress"));
        filePosition = read.number(*sdcard, QLatin1String("file_position"));
        fileSize = read.number(*sdcard, QLatin1String("file_size"));
    }
    // Checked after the last object is read, since any of the three may have set the flag:
    // "webhooks" sent as an array, for example, discards the whole reply, while a text in
    // "progress" costs that value alone.
    if (!read.wellFormed()) {
        return std::nullopt;
    }
    QStringList unread = reply->repairedMembers + read.unreadMembers();
    for (const auto& [name, value, whole] : {std::tuple{"file_position", filePosition, wholeBytes(filePosition)},
                                             std::tuple{"file_size", fileSize, wholeBytes(fileSize)}}) {
        // A file_size of 1e30 is a valid JSON number but has no 64-bit byte count, so it is absent
        // from the status and named here. A member that was simply missing has no value and is not
        // named, and one already listed is not repeated.
        if (value && !whole && !unread.contains(QLatin1String(name))) {
            unread.append(QLatin1String(name));
        }
    }
    // The firmware's state wins over the job's: "paused" in print_stats with "shutdown" in
    // webhooks gives firmwareStopped. The file, progress and byte counts are still reported, but
    // the message is the firmware's and the job's own is dropped.
    if (const auto firmware = firmwareState(webhooksState)) {
        return LiveStatus(*firmware, std::move(fileName), progress, wholeBytes(filePosition), wholeBytes(fileSize),
                          nonEmpty(std::move(firmwareMessage)))
            .withUnreadMembers(std::move(unread));
    }
    const LiveStatus::State state = jobStateFromText(stateText);
    // The job's message is passed on for the error state alone; text left beside any other state
    // is dropped.
    std::optional<QString> message = state == LiveStatus::State::error ? nonEmpty(std::move(jobMessage)) : std::nullopt;
    return LiveStatus(state, std::move(fileName), progress, wholeBytes(filePosition), wholeBytes(fileSize),
                      std::move(message))
        .withUnreadMembers(std::move(unread));
}

LiveResult MoonrakerClient::resultOf(const StatusReply& reply)
{
    // Tested before statusResult, which is given 200 as the accepted status. A reply past its
    // deadline skips the body check.
    if (reply.statusCode == unavailableStatus && !reply.pastDeadline && saysKlippyNotConnected(reply.body)) {
        return LiveError::firmwareDisconnected();
    }
    return statusResult(reply, acceptedStatus, &MoonrakerClient::decodeStatus);
}

void MoonrakerClient::status(std::stop_token stop, Done done) const
{
    // The guarded pointer becomes null when the session is destroyed; the call then ends without
    // invoking done.
    if (!session_) {
        return;
    }
    const auto url = requestURL(connection_);
    if (!url) {
        // Posted and not called directly, so that done runs after status() has returned, as it
        // does for a real reply.
        postToSession(*session_, std::move(stop), [done = std::move(done)] { done(LiveError::invalidHost()); });
        return;
    }
    QNetworkRequest request(*url);
    setAPIKeyHeader(request, apiKey_);
    // The callback captures done but not this client, so it does not depend on the client
    // outliving the request.
    sendStatusRequest(*session_, request, std::move(stop),
                      [done = std::move(done)](const StatusReply& reply) { done(resultOf(reply)); });
}

} // namespace stratavue
