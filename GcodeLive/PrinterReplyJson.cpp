#include "GcodeLive/PrinterReplyJson.h"

#include <QJsonParseError>
#include <QString>

#include <charconv>
#include <string>

namespace stratavue {

namespace {

bool isNumberByte(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// A JSON number that a double cannot hold (1e999): the parser refuses the whole document for it.
bool overflows(const QByteArray& token)
{
    const std::string text = token.toStdString();
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc::result_out_of_range) {
        return false;
    }
    // Out of range both ways: too large (1e999) or too small (1e-999), which reads as 0 anyway.
    const auto exponent = text.find_first_of("eE");
    return exponent == std::string::npos || (exponent + 1 < text.size() && text[exponent + 1] != '-');
}

// Puts right what the JSON parser refuses in a document that is otherwise sound, naming the member
// each repair was in. Bytes that are no UTF-8 become U+FFFD; numbers beyond range become null.
QByteArray repaired(const QByteArray& body, QStringList& members)
{
    QByteArray out;
    out.reserve(body.size() + 16);
    QByteArray lastString; // the text of the last string token: a member's name when ':' follows
    QByteArray member;
    const auto note = [&members](const QByteArray& name) {
        const QString text = QString::fromUtf8(name);
        if (!members.contains(text))
            members.append(text);
    };
    qsizetype i = 0;
    while (i < body.size()) {
        const char c = body.at(i);
        if (c == '"') {
            qsizetype end = i + 1;
            while (end < body.size() && body.at(end) != '"')
                end += body.at(end) == '\\' ? 2 : 1;
            end = std::min(end, body.size() - 1);
            const QByteArray raw = body.mid(i + 1, end - i - 1);
            const QByteArray clean = QString::fromUtf8(raw).toUtf8();
            // A member's name is not known before its ':'; a value's member is the last name met.
            const bool isName = [&] {
                qsizetype next = end + 1;
                while (next < body.size() && (body.at(next) == ' ' || body.at(next) == '\n' || body.at(next) == '\r' ||
                                              body.at(next) == '\t'))
                    ++next;
                return next < body.size() && body.at(next) == ':';
            }();
            if (clean != raw)
                note(isName ? clean : member);
            if (isName)
                member = clean;
            lastString = clean;
            out += '"' + clean + '"';
            i = end + 1;
            continue;
        }
        if (isNumberByte(c)) {
            qsizetype end = i;
            while (end < body.size() && isNumberByte(body.at(end)))
                ++end;
            const QByteArray token = body.mid(i, end - i);
            if (overflows(token)) {
                note(member);
                out += "null";
            } else {
                out += token;
            }
            i = end;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

} // namespace

std::optional<PrinterReplyJson> PrinterReplyJson::read(const QByteArray& body)
{
    QJsonParseError error{};
    PrinterReplyJson reply;
    reply.document = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError)
        return reply;
    reply.document = QJsonDocument::fromJson(repaired(body, reply.repairedMembers), &error);
    if (error.error != QJsonParseError::NoError || reply.repairedMembers.isEmpty())
        return std::nullopt;
    return reply;
}

} // namespace stratavue
