#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QStringList>

#include <optional>

namespace stratavue {

// A printer's JSON reply, read so that one bad value costs that value and not the reply.
struct PrinterReplyJson {
    QJsonDocument document;
    // The members whose value was put right to be read: a number beyond a double's range (now
    // null), a text with bytes that are no UTF-8 (those bytes now U+FFFD).
    QStringList repairedMembers;

    // The reply as JSON; none when it is not JSON even once such values are put right.
    static std::optional<PrinterReplyJson> read(const QByteArray& body);
};

} // namespace stratavue
