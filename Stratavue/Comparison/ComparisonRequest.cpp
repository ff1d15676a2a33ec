/*
 * Turns a pair of file URLs into an identifier and into JSON and back. Both JSON directions use
 * the fully encoded URL text.
 */
#include "Stratavue/Comparison/ComparisonRequest.h"

namespace stratavue {

QString ComparisonRequest::identifier() const
{
    return left.path(QUrl::FullyEncoded) + QLatin1Char('|') + right.path(QUrl::FullyEncoded);
}

QJsonObject ComparisonRequest::toJson() const
{
    return QJsonObject{{QStringLiteral("left"), left.toString(QUrl::FullyEncoded)},
                       {QStringLiteral("right"), right.toString(QUrl::FullyEncoded)}};
}

std::optional<ComparisonRequest> ComparisonRequest::fromJson(const QJsonObject& object)
{
    const QJsonValue left = object.value(QStringLiteral("left"));
    const QJsonValue right = object.value(QStringLiteral("right"));
    if (!left.isString() || !right.isString())
        return std::nullopt;
    // Only the JSON type was checked above: a text that strict parsing rejects still gives a
    // request, holding an invalid URL.
    return ComparisonRequest{QUrl(left.toString(), QUrl::StrictMode), QUrl(right.toString(), QUrl::StrictMode)};
}

} // namespace stratavue
