#include "GcodeLive/MoonrakerClient.h"

#include "GcodeLive/JsonMemberReader.h"
#include "GcodeLive/StatusRequest.h"

#include <QJsonDocument>
#include <QNetworkRequest>

#include <cmath>
#include <utility>

namespace stratavue {

namespace {

constexpr int acceptedStatus = 200;

LiveStatus::State stateFromText(const std::optional<QString>& text)
{
    // Moonraker's states are lower case; any other spelling, and "standby", is no job under way.
    if (!text) {
        return LiveStatus::State::idle;
    }
    return liveStateFromString(text->toStdString()).value_or(LiveStatus::State::idle);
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
    if (truncated < lowest || truncated >= beyond) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(truncated);
}

} // namespace

MoonrakerClient::MoonrakerClient(PrinterConnection connection, LiveNetworkSession& session)
    : connection_(std::move(connection)), session_(&session)
{}

std::optional<QUrl> MoonrakerClient::requestURL(const PrinterConnection& connection)
{
    auto url = connection.baseURL();
    if (!url) {
        return std::nullopt;
    }
    url->setPath(QStringLiteral("/printer/objects/query"));
    url->setQuery(QStringLiteral("print_stats&virtual_sdcard"));
    if (!url->isValid()) {
        return std::nullopt;
    }
    return url;
}

std::optional<LiveStatus> MoonrakerClient::decodeStatus(const QByteArray& body)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    JsonMemberReader read;
    const auto result = read.object(document.object(), QLatin1String("result"));
    const auto objects = result ? read.object(*result, QLatin1String("status")) : std::nullopt;
    if (!objects) {
        return std::nullopt;
    }
    std::optional<QString> stateText;
    std::optional<QString> fileName;
    if (const auto printStats = read.object(*objects, QLatin1String("print_stats"))) {
        stateText = read.string(*printStats, QLatin1String("state"));
        fileName = read.string(*printStats, QLatin1String("filename"));
    }
    std::optional<double> progress;
    std::optional<double> filePosition;
    std::optional<double> fileSize;
    if (const auto sdcard = read.object(*objects, QLatin1String("virtual_sdcard"))) {
        progress = read.number(*sdcard, QLatin1String("progress"));
        filePosition = read.number(*sdcard, QLatin1String("file_position"));
        fileSize = read.number(*sdcard, QLatin1String("file_size"));
    }
    if (!read.wellFormed()) {
        return std::nullopt;
    }
    return LiveStatus(stateFromText(stateText), std::move(fileName), progress, wholeBytes(filePosition),
                      wholeBytes(fileSize));
}

void MoonrakerClient::status(std::stop_token stop, Done done) const
{
    if (!session_) {
        return;
    }
    const auto url = requestURL(connection_);
    if (!url) {
        postToSession(*session_, std::move(stop), [done = std::move(done)] { done(LiveError::invalidHost()); });
        return;
    }
    sendStatusRequest(*session_, QNetworkRequest(*url), std::move(stop),
                      [done = std::move(done)](const StatusReply& reply) {
                          done(statusResult(reply, acceptedStatus, &MoonrakerClient::decodeStatus));
                      });
}

} // namespace stratavue
