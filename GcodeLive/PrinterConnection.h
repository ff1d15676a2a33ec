#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace stratavue {

// One configured networked printer. Its API key is never part of it: it lives in a
// PrinterKeyStore under the connection's id.
struct PrinterConnection {
    enum class Kind { moonraker, prusaLink };

    QUuid id = QUuid::createUuid();
    QString name;
    QString host; // as typed: a host name or IPv4 address, optionally ":port"
    Kind kind = Kind::moonraker;

    bool operator==(const PrinterConnection&) const = default;

    // "http://host[:port]" from the typed host, or none when the text is no usable host. A host
    // that reads as a number gives a URL only as a plain dotted quad ("192.168.1.20"): shorthands
    // such as "127.1", "2130706433" or "0x7f.1" give none. The URL may carry the host in lower case.
    std::optional<QUrl> baseURL() const;

    // The stored form: exactly "id", "name", "host" and "kind".
    QJsonObject toJson() const;
};

// What reading one stored record gives: the connection, and the key that an older record
// still carried as a string member "apiKey" (empty text included).
struct StoredPrinterRecord {
    PrinterConnection connection;
    std::optional<QString> legacyAPIKey;
    bool hadAPIKeyMember = false;
};

// Lenient member by member: missing or mistyped members take their defaults.
StoredPrinterRecord readPrinterRecord(const QJsonObject& object);

inline constexpr std::array<PrinterConnection::Kind, 2> allPrinterKinds{PrinterConnection::Kind::moonraker,
                                                                        PrinterConnection::Kind::prusaLink};

std::string_view toString(PrinterConnection::Kind kind);
// Accepts exactly the raw texts "moonraker" and "prusaLink".
std::optional<PrinterConnection::Kind> printerKindFromString(std::string_view text);

// The id as stored: 36 characters, upper-case hexadecimal, no braces.
QString uuidText(const QUuid& id);

// A compact JSON array of connections, without any API key.
QByteArray encodePrinterConnections(const std::vector<PrinterConnection>& connections);
// The records of a JSON array; none when the data is not a JSON array of objects.
std::optional<std::vector<StoredPrinterRecord>> decodePrinterConnections(const QByteArray& json);

} // namespace stratavue
