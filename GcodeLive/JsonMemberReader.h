#pragma once

#include <QJsonObject>
#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <optional>

namespace stratavue {

// Reads the members of a printer's JSON reply. A member that is missing or null counts as
// absent. A value of another type than the one asked for is absent too, and named among the
// unread members, so that one bad value costs that value alone; an object member of another type
// marks the whole reply malformed, for what it holds cannot be read at all.
class JsonMemberReader {
public:
    std::optional<QJsonObject> object(const QJsonObject& parent, QLatin1String key);
    std::optional<QString> string(const QJsonObject& parent, QLatin1String key);
    std::optional<double> number(const QJsonObject& parent, QLatin1String key);

    // False once an object member had the wrong type, or reject() was called.
    bool wellFormed() const { return wellFormed_; }
    // The text and number members met with a value of another type, in the order read.
    const QStringList& unreadMembers() const { return unread_; }
    // Marks the reply malformed, for a required member that is absent.
    void reject() { wellFormed_ = false; }

private:
    void unread(QLatin1String key);

    bool wellFormed_ = true;
    QStringList unread_;
};

} // namespace stratavue
