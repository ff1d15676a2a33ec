/*
 * Checks how a typed printer host becomes a base URL and how a list of printer connections goes to
 * JSON and back. In the host cases an empty result stands for a host that is refused. The JSON
 * cases separate two levels of failure: a member that does not read falls back to a default, while
 * a list of the wrong shape gives no result at all. An API key found in stored JSON comes back
 * beside the connection in the decoded record, and the encoder writes none.
 */
#include "GcodeLive/PrinterConnection.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace stratavue {
namespace {

// Decodes as UTF-8 because one host in the table below has an accented letter, which must reach
// the host check as a letter and not as stray bytes.
QString q(const char* text) { return QString::fromUtf8(text); }

TEST(PrinterConnection, BaseUrlFromTheTypedHost)
{
    struct Case {
        const char* name;
        QString host;
        const char* expected; // nullptr: no URL
    };
    // The table pins the edges of the port range: 0 is refused, 65535 accepted, 65536 refused. The
    // port is read as a number, so "+80" and "080" both come out as 80. Trimming works on the ends
    // of the whole text only, so the space in "host: 80" is refused, and a line break at the end
    // is refused although a tab there is trimmed.
    const Case cases[]{
        {"plain name", q("printer-1"), "http://printer-1"},
        {"spaces and tab trimmed", q("  printer-1:7125\t"), "http://printer-1:7125"},
        // Host names are case-insensitive; the URL keeps them in its normal, lower-case form.
        {"letter case", q("Printer-1"), "http://printer-1"},
        {"IPv4", q("192.168.1.20"), "http://192.168.1.20"},
        {"IPv4 with port", q("192.168.1.20:80"), "http://192.168.1.20:80"},
        {"dots and hyphens", q("a.b-c"), "http://a.b-c"},
        {"empty", QString(), nullptr},
        {"only spaces", q("   "), nullptr},
        {"colon without port", q("host:"), nullptr},
        {"port without host", q(":80"), nullptr},
        {"port zero", q("host:0"), nullptr},
        {"port too large", q("host:65536"), nullptr},
        {"negative port", q("host:-1"), nullptr},
        {"space before port", q("host: 80"), nullptr},
        {"letters in port", q("host:80a"), nullptr},
        {"largest port", q("host:65535"), "http://host:65535"},
        {"plus sign", q("host:+80"), "http://host:80"},
        {"leading zero", q("host:080"), "http://host:80"},
        {"scheme typed", q("http://host"), nullptr},
        {"space inside", q("my host"), nullptr},
        {"IPv6 literal", q("[::1]"), nullptr},
        {"three pieces", q("a:b:c"), nullptr},
        {"underscore", q("my_host"), nullptr},
        {"line break", q("host\n"), nullptr},
        {"non-ASCII letter", q("imprimanté"), nullptr},
        // A numeric host is either a plain dotted quad or nothing: an address parser would turn
        // each shorthand below into another machine's address.
        {"three parts", q("192.168.1"), nullptr},
        {"two parts with port", q("10.1:80"), nullptr},
        {"one number", q("2130706433"), nullptr},
        {"hexadecimal part", q("0x7f.1"), nullptr},
        {"hexadecimal quad", q("0x7f.0.0.1"), nullptr},
        {"octal part", q("0177.0.0.1"), nullptr},
        {"two parts", q("127.1"), nullptr},
        {"part above 255", q("192.168.1.256"), nullptr},
        {"five parts", q("1.2.3.4.5"), nullptr},
        {"trailing dot", q("192.168.1.20."), nullptr},
        {"empty part", q("192.168..20"), nullptr},
        {"name ending in a number", q("printer.1"), nullptr},
        {"hexadecimal label", q("0xbeef.local"), nullptr},
        {"dotted quad with port", q("10.0.0.5:80"), "http://10.0.0.5:80"},
        {"zeros", q("0.0.0.0"), "http://0.0.0.0"},
        {"name with port", q("printer.local:7125"), "http://printer.local:7125"},
        {"name with a digit", q("Voron-2"), "http://voron-2"},
        {"name starting with digits", q("3dprinter.local"), "http://3dprinter.local"},
        {"port 70000", q("printer.local:70000"), nullptr},
        {"port 0 on an address", q("192.168.1.20:0"), nullptr},
    };
    for (const auto& c : cases) {
        // Adds the case's name to failure messages, since all cases share the same assertion
        // lines.
        SCOPED_TRACE(c.name);
        PrinterConnection connection;
        connection.host = c.host;
        const auto url = connection.baseURL();
        if (c.expected == nullptr) {
            // The text after << is evaluated only when the expectation fails, which means a URL
            // exists, so the dereference cannot meet an empty optional.
            EXPECT_FALSE(url.has_value()) << url->toString().toStdString();
        } else {
            // Ends the test instead of dereferencing an empty optional below; the cases after this
            // one then do not run.
            ASSERT_TRUE(url.has_value());
            EXPECT_EQ(url->toString(), q(c.expected));
        }
    }
}

// Fixes the stored form of a connection. The test fails on any additional member, so a field added
// to the JSON has to be added here deliberately.
TEST(PrinterConnection, WritesExactlyFourMembersAndNoKey)
{
    PrinterConnection connection;
    connection.id = QUuid::fromString(q("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
    connection.name = q("Atelier");
    connection.host = q("voron.local");
    connection.kind = PrinterConnection::Kind::prusaLink;
    const QJsonObject object = connection.toJson();
    // QJsonObject returns its keys sorted, hence the alphabetical list, whatever the order in
    // which the members were written.
    EXPECT_EQ(object.keys(), (QStringList{q("host"), q("id"), q("kind"), q("name")}));
    // Parsed from lower-case digits, written in upper case and without braces: the stored text
    // does not depend on how the identifier was spelled.
    EXPECT_EQ(object.value(q("id")).toString(), q("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
    EXPECT_EQ(object.value(q("kind")).toString(), q("prusaLink"));

    // The round trip has to give back an equal connection, identifier included, so the upper-case
    // text must parse to the same UUID.
    const auto decoded = decodePrinterConnections(encodePrinterConnections({connection}));
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->size(), 1u);
    EXPECT_EQ(decoded->front().connection, connection);
    EXPECT_FALSE(decoded->front().hadAPIKeyMember);
}

// A missing, mistyped or unknown member costs only itself. Each case is a single object, and the
// members it leaves out are expected at their defaults: an empty host and the Moonraker kind.
TEST(PrinterConnection, ReadsEachMemberLeniently)
{
    struct Case {
        const char* name;
        const char* json;
        const char* id; // nullptr: a fresh identifier
        const char* host;
        PrinterConnection::Kind kind;
        // Three outcomes are kept apart: no key or one that is not a string gives nullopt, an
        // empty string gives an empty key, and other text gives that text.
        std::optional<QString> legacyKey;
    };
    const Case cases[]{
        {"only a name", R"({"name":"A"})", nullptr, "", PrinterConnection::Kind::moonraker, std::nullopt},
        {"lower-case id", R"({"id":"3f2504e0-4f89-11d3-9a0c-0305e82c3301"})", "3F2504E0-4F89-11D3-9A0C-0305E82C3301",
         "", PrinterConnection::Kind::moonraker, std::nullopt},
        {"id not a UUID", R"({"id":"printer"})", nullptr, "", PrinterConnection::Kind::moonraker, std::nullopt},
        {"id of another type", R"({"id":12})", nullptr, "", PrinterConnection::Kind::moonraker, std::nullopt},
        {"unknown kind", R"({"kind":"octoprint","host":"h"})", nullptr, "h", PrinterConnection::Kind::moonraker,
         std::nullopt},
        {"kind of another case", R"({"kind":"PrusaLink"})", nullptr, "", PrinterConnection::Kind::moonraker,
         std::nullopt},
        {"PrusaLink", R"({"kind":"prusaLink"})", nullptr, "", PrinterConnection::Kind::prusaLink, std::nullopt},
        {"host of another type", R"({"host":5})", nullptr, "", PrinterConnection::Kind::moonraker, std::nullopt},
        {"legacy key", R"({"apiKey":"s3cret"})", nullptr, "", PrinterConnection::Kind::moonraker, q("s3cret")},
        {"empty legacy key", R"({"apiKey":""})", nullptr, "", PrinterConnection::Kind::moonraker, QString()},
        {"key of another type", R"({"apiKey":42})", nullptr, "", PrinterConnection::Kind::moonraker, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decodePrinterConnections(QByteArray("[") + c.json + "]");
        ASSERT_TRUE(decoded.has_value());
        ASSERT_EQ(decoded->size(), 1u);
        const auto& record = decoded->front();
        // An identifier that is absent or unreadable is replaced by a fresh one, whose value
        // cannot be predicted; only its not being null is checked.
        EXPECT_FALSE(record.connection.id.isNull());
        if (c.id != nullptr) {
            EXPECT_EQ(uuidText(record.connection.id), q(c.id));
        }
        EXPECT_EQ(record.connection.host, q(c.host));
        EXPECT_EQ(record.connection.kind, c.kind);
        EXPECT_EQ(record.legacyAPIKey, c.legacyKey);
    }
}

// Here one bad element spoils the whole list: in the last case the readable object before "b" is
// not returned either.
TEST(PrinterConnection, ListThatIsNotAnArrayOfObjectsIsUnreadable)
{
    const char* cases[]{"", "not json", "{}", "[1]", R"([{"name":"a"}, "b"])"};
    for (const char* json : cases) {
        SCOPED_TRACE(json);
        EXPECT_FALSE(decodePrinterConnections(QByteArray(json)).has_value());
    }
    // An empty array is a valid list without printers, so a caller can tell it from stored data
    // that could not be read.
    const auto empty = decodePrinterConnections(QByteArray("[]"));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

TEST(PrinterConnection, KindRawTexts)
{
    EXPECT_EQ(toString(PrinterConnection::Kind::moonraker), "moonraker");
    EXPECT_EQ(toString(PrinterConnection::Kind::prusaLink), "prusaLink");
    EXPECT_EQ(printerKindFromString("prusaLink"), PrinterConnection::Kind::prusaLink);
    // The match is case-sensitive. In the decoder an unmatched kind then becomes Moonraker, as the
    // "PrusaLink" case above shows.
    EXPECT_FALSE(printerKindFromString("Moonraker").has_value());
}

} // namespace
} // namespace stratavue
