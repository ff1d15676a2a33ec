#pragma once

#include <QJsonObject>
#include <QLatin1String>
#include <QString>

#include <optional>

namespace stratavue {

// Reads the members of a printer's JSON reply. A member that is missing or null counts as
// absent; a member of another type than the one asked for marks the whole reply malformed.
class JsonMemberReader {
public:
    std::optional<QJsonObject> object(const QJsonObject& parent, QLatin1String key);
    std::optional<QString> string(const QJsonObject& parent, QLatin1String key);
    std::optional<double> number(const QJsonObject& parent, QLatin1String key);

    // False once any member read had the wrong type.
    bool wellFormed() const { return wellFormed_; }
    // Marks the reply malformed, for a required member that is absent.
    void reject() { wellFormed_ = false; }

private:
    bool wellFormed_ = true;
};

} // namespace stratavue
