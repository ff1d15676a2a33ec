/*
 * Turns the address a user typed into an HTTP URL and converts connections to and from their
 * stored JSON. baseURL trims the text, splits it at the colon and turns away numeric hosts that
 * could be rewritten before QUrl sees them. Writing goes through toJson for each connection.
 * Reading is strict about the array in decodePrinterConnections but lenient about the members of
 * each record in readPrinterRecord. Nothing is kept between calls.
 */
#include "GcodeLive/PrinterConnection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>

namespace stratavue {

namespace {

// ASCII only, so a slash, "@", bracket, underscore or accented letter makes baseURL give none, and
// no path or user name can slip into the URL through the host.
bool isHostCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.' || u == u'-';
}

// Tabs and Unicode space separators, the no-break space included. A line break is not trimmed, so
// it stays in the text and fails the host or port check.
bool isTrimmed(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// A base-10 port in 1...65535: ASCII digits with an optional sign, nothing else.
std::optional<int> parsePort(QStringView text)
{
    qsizetype start = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        start = 1;
    }
    // Catches both an empty text and a lone sign: "printer:" gives no URL rather than one with the
    // default port.
    if (start == text.size()) {
        return std::nullopt;
    }
    long long value = 0;
    for (qsizetype i = start; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < u'0' || u > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (u - u'0');
        // Checked after each digit, so value stays below 655360 and a long run of digits cannot
        // overflow. Leading zeros pass: "0080" gives 80.
        if (value > 65535) {
            return std::nullopt;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value < 1) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// True for an empty text as well. readsAsNumber relies on that for hosts such as "127..1";
// isPlainDottedQuad has to test for empty parts itself.
bool isDigits(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// "0x" or "0X" and hexadecimal digits, or none: what an address parser reads as a hexadecimal number.
bool isHexadecimalPart(QStringView part)
{
    if (part.size() < 2 || part[0] != u'0' || (part[1] != u'x' && part[1] != u'X')) {
        return false;
    }
    return std::all_of(part.begin() + 2, part.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
    });
}

// An address parser reads a host as a number (and may rewrite it, "127.1" as 127.0.0.1) when it
// is only digits and dots, has a hexadecimal part, or ends in a part of digits.
bool readsAsNumber(QStringView host)
{
    const auto parts = host.split(u'.');
    if (std::all_of(parts.begin(), parts.end(), [](QStringView part) { return isDigits(part); })) {
        return true;
    }
    if (std::any_of(parts.begin(), parts.end(), [](QStringView part) { return isHexadecimalPart(part); })) {
        return true;
    }
    // Trailing dots leave empty parts, which are skipped: in "printer.5." the last part that
    // counts is "5", so the host reads as a number.
    const auto last = std::find_if(parts.rbegin(), parts.rend(), [](QStringView part) { return !part.isEmpty(); });
    return last != parts.rend() && isDigits(*last);
}

// Four decimal parts of 0...255 without leading zeros (a leading zero reads as octal elsewhere):
// the one numeric form that names the same machine for every parser.
bool isPlainDottedQuad(QStringView host)
{
    const auto parts = host.split(u'.');
    if (parts.size() != 4) {
        return false;
    }
    return std::all_of(parts.begin(), parts.end(), [](QStringView part) {
        // At most three digits keeps toInt well in range. "0" passes, while "00" and "010" do not.
        if (part.isEmpty() || part.size() > 3 || !isDigits(part) || (part.size() > 1 && part[0] == u'0')) {
            return false;
        }
        return part.toInt() <= 255;
    });
}

} // namespace

std::string_view toString(PrinterConnection::Kind kind)
{
    switch (kind) {
    case PrinterConnection::Kind::moonraker:
        return "moonraker";
    case PrinterConnection::Kind::prusaLink:
        return "prusaLink";
    }
    return "moonraker";
}

std::optional<PrinterConnection::Kind> printerKindFromString(std::string_view text)
{
    // Compares with the output of toString, so the written and the read texts cannot drift apart.
    // A new kind must also be added to allPrinterKinds, or its stored text would not be recognised
    // here.
    for (const auto kind : allPrinterKinds) {
        if (toString(kind) == text) {
            return kind;
        }
    }
    return std::nullopt;
}

QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QUrl> PrinterConnection::baseURL() const
{
    qsizetype begin = 0;
    qsizetype end = host.size();
    while (begin < end && isTrimmed(host[begin])) {
        ++begin;
    }
    // The end > begin test stops at a text of blanks only, which leaves an empty host name and so
    // no URL.
    while (end > begin && isTrimmed(host[end - 1])) {
        --end;
    }
    const QStringView trimmed = QStringView(host).mid(begin, end - begin);
    const auto pieces = trimmed.split(u':');
    // More than one colon, as in "printer:80:81" or an IPv6 address, gives none.
    if (pieces.size() > 2) {
        return std::nullopt;
    }
    const QStringView hostName = pieces[0];
    if (hostName.isEmpty()) {
        return std::nullopt;
    }
    if (!std::all_of(hostName.begin(), hostName.end(), isHostCharacter)) {
        return std::nullopt;
    }
    // A numeric host must not be rewritten into another machine's address.
    if (readsAsNumber(hostName) && !isPlainDottedQuad(hostName)) {
        return std::nullopt;
    }
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    // Strict mode makes QUrl refuse a malformed host instead of adjusting it; the isValid check
    // below then catches the refusal.
    url.setHost(hostName.toString(), QUrl::StrictMode);
    if (pieces.size() == 2) {
        const auto port = parsePort(pieces[1]);
        if (!port) {
            return std::nullopt;
        }
        url.setPort(*port);
    }
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

QJsonObject PrinterConnection::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), uuidText(id));
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("host"), host);
    // Stored as text rather than as the enumerator's number, so reordering Kind does not change
    // the meaning of saved records.
    object.insert(QStringLiteral("kind"), QString::fromUtf8(toString(kind)));
    return object;
}

StoredPrinterRecord readPrinterRecord(const QJsonObject& object)
{
    StoredPrinterRecord decoded;
    PrinterConnection& connection = decoded.connection;
    // A record without a usable id keeps the random one its connection was created with, which
    // differs at each reading. Keys are filed by id, so such a record finds no earlier key.
    if (const QJsonValue id = object.value(QStringLiteral("id")); id.isString()) {
        const QUuid parsed = QUuid::fromString(id.toString());
        // Only the plain 36-character form counts; braces or other shapes are no id.
        if (!parsed.isNull() && id.toString().size() == 36) {
            connection.id = parsed;
        }
    }
    if (const QJsonValue name = object.value(QStringLiteral("name")); name.isString()) {
        connection.name = name.toString();
    }
    if (const QJsonValue host = object.value(QStringLiteral("host")); host.isString()) {
        connection.host = host.toString();
    }
    if (const QJsonValue kind = object.value(QStringLiteral("kind")); kind.isString()) {
        connection.kind =
            printerKindFromString(kind.toString().toStdString()).value_or(PrinterConnection::Kind::moonraker);
    }
    // The flag is set for a value of any type, so a null "apiKey" is still reported as present
    // although it gives no key.
    if (object.contains(QStringLiteral("apiKey"))) {
        decoded.hadAPIKeyMember = true;
        if (const QJsonValue key = object.value(QStringLiteral("apiKey")); key.isString()) {
            decoded.legacyAPIKey = key.toString();
        }
    }
    return decoded;
}

QByteArray encodePrinterConnections(const std::vector<PrinterConnection>& connections)
{
    QJsonArray array;
    for (const auto& connection : connections) {
        array.append(connection.toJson());
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<std::vector<StoredPrinterRecord>> decodePrinterConnections(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Empty data is a parse error and gives none, whereas "[]" gives an empty list: callers can
    // tell unreadable data from no printers.
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    std::vector<StoredPrinterRecord> records;
    for (const QJsonValue& element : document.array()) {
        // One element that is no object discards the whole list, unlike a mistyped member, which
        // only falls back to its default.
        if (!element.isObject()) {
            return std::nullopt;
        }
        records.push_back(readPrinterRecord(element.toObject()));
    }
    return records;
}

} // namespace stratavue
