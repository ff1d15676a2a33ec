#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QUrl>

#include <optional>

namespace stratavue {

// What opens a comparison window: two file URLs, left then right.
struct ComparisonRequest {
    QUrl left;
    QUrl right;

    bool operator==(const ComparisonRequest&) const = default;

    // The percent-encoded path of left, "|", the percent-encoded path of right.
    QString identifier() const;

    QJsonObject toJson() const;
    // Nothing when either key is missing or not a text.
    static std::optional<ComparisonRequest> fromJson(const QJsonObject& object);
};

inline size_t qHash(const ComparisonRequest& request, size_t seed = 0)
{
    return qHashMulti(seed, request.left, request.right);
}

} // namespace stratavue
