/*
 * Checks the PrusaLink client from the request it sends to the status it makes of the reply.
 * Decoding is tested directly on byte strings; the header and HTTP status cases send real requests
 * through a network session to a local canned server. Small helpers build a body and the status
 * expected from it in matching pairs, so that a table row reads as input and result. A result can
 * be a status or an error, and an HTTP status other than success decides before the body is looked
 * at.
 */
#include "GcodeLive/LiveNetworkSession.h"
#include "GcodeLive/PrusaLinkClient.h"
#include "tests/GcodeLive/CannedHttpServer.h"
#include "tests/GcodeLive/LiveTestSupport.h"

#include <QHash>

#include <gtest/gtest.h>

namespace stratavue {
namespace {

using State = LiveStatus::State;

// The current job as PrusaLink answers it (members the client does not read included).
const QByteArray printingReply = R"({
  "id": 297,
  "state": "PRINTING",
  "progress": 42.0,
  "time_remaining": 3480,
  "time_printing": 2520,
  "inaccurate_estimates": false,
  "serial_print": false,
  "file": {
    "refs": {"icon": "/thumb/s/usb/BENCHY~1.BGC", "thumbnail": "/thumb/l/usb/BENCHY~1.BGC", "download": "/usb/BENCHY~1.BGC"},
    "name": "BENCHY~1.BGC",
    "display_name": "benchy_0.4n_0.2mm_PLA_MK4_1h2m.bgcode",
    "path": "/usb",
    "size": 1287340,
    "m_timestamp": 1700000000
  }
})";

// The reply's 42.0 percent becomes the fraction 42 / 100 = 0.42, and the long display name wins
// over the short "name". The last two values stay empty although the reply carries time_remaining
// and time_printing.
const LiveStatus printingStatus(State::printing, QStringLiteral("benchy_0.4n_0.2mm_PLA_MK4_1h2m.bgcode"), 0.42,
                                std::nullopt, std::nullopt);

// The expected side of a state case; the overload below that takes text builds the JSON body for
// the same case.
LiveStatus withState(State state) { return LiveStatus(state, std::nullopt, std::nullopt, std::nullopt, std::nullopt); }

LiveStatus withProgress(double progress)
{
    return LiveStatus(State::printing, std::nullopt, progress, std::nullopt, std::nullopt);
}

// The matching bodies hold a file but no state, and such a reply is expected to read as idle.
LiveStatus withFile(const char* name)
{
    return LiveStatus(State::idle, QString::fromUtf8(name), std::nullopt, std::nullopt, std::nullopt);
}

QByteArray withState(const char* state) { return QByteArray(R"({"state": ")") + state + "\"}"; }

// Takes the number as text so that it reaches the JSON parser as written; 1e999 could not be
// passed as a double.
QByteArray withPercent(const char* percent)
{
    return QByteArray(R"({"state": "PRINTING", "progress": )") + percent + "}";
}

// Leaves the identifier as constructed, since nothing here compares it.
PrinterConnection connectionTo(const QString& host)
{
    PrinterConnection connection;
    connection.name = QStringLiteral("MK4");
    connection.host = host;
    connection.kind = PrinterConnection::Kind::prusaLink;
    return connection;
}

TEST(PrusaLinkClient, DecodesTheJobReply)
{
    struct Case {
        const char* name;
        QByteArray body;
        std::optional<LiveStatus> expected; // none: malformed
    };
    // A percentage is divided by 100 and clamped to 0 to 1: 150 gives 1.0 and -5 gives 0.0.
    // 1.7e308 still fits a double and is clamped, whereas 1e999 does not and is listed as unread.
    // An unread member keeps its neighbours: with a numeric display_name the short name is used.
    // Only a wrong shape, such as a file that is not an object or a body that is not one, makes
    // the whole reply malformed.
    const Case cases[]{
        {"printing", printingReply, printingStatus},
        {"lower-case printing", withState("printing"), withState(State::printing)},
        {"paused", withState("PAUSED"), withState(State::paused)},
        {"finished", withState("FINISHED"), withState(State::complete)},
        {"error", withState("ERROR"), withState(State::error)},
        {"attention", withState("ATTENTION"), withState(State::error)},
        {"lower-case attention", withState("attention"), withState(State::error)},
        {"stopped", withState("STOPPED"), withState(State::idle)},
        {"idle", withState("IDLE"), withState(State::idle)},
        {"an unknown state", withState("BUSY"), withState(State::idle)},
        {"no state", "{}", LiveStatus()},
        {"state null", R"({"state": null, "progress": null, "file": null})", LiveStatus()},
        {"percent", withPercent("42"), withProgress(0.42)},
        {"percent above 100", withPercent("150"), withProgress(1.0)},
        {"percent below zero", withPercent("-5"), withProgress(0.0)},
        {"percent too large for a fraction", withPercent("1.7e308"), withProgress(1.0)},
        {"display name preferred", R"({"file": {"name": "BENCHY~1.GCO", "display_name": "benchy.gcode"}})",
         withFile("benchy.gcode")},
        {"name alone", R"({"file": {"name": "BENCHY~1.GCO"}})", withFile("BENCHY~1.GCO")},
        {"display name null", R"({"file": {"name": "BENCHY~1.GCO", "display_name": null}})", withFile("BENCHY~1.GCO")},
        {"file without names", R"({"file": {"path": "/usb"}})", LiveStatus()},
        // One value that does not read costs that value, and is named; the rest of the status stands.
        {"state a number", R"({"state": 4, "progress": 42})",
         LiveStatus(State::idle, std::nullopt, 0.42, std::nullopt, std::nullopt)
             .withUnreadMembers({QStringLiteral("state")})},
        {"progress a string", R"({"state": "PRINTING", "progress": "42"})",
         withState(State::printing).withUnreadMembers({QStringLiteral("progress")})},
        {"display name a number", R"({"file": {"name": "BENCHY~1.GCO", "display_name": 7}})",
         withFile("BENCHY~1.GCO").withUnreadMembers({QStringLiteral("display_name")})},
        {"percent beyond any range", R"({"state": "PRINTING", "progress": 1e999})",
         withState(State::printing).withUnreadMembers({QStringLiteral("progress")})},
        {"file a string", R"({"file": "benchy.gcode"})", std::nullopt},
        {"an array", R"([{"state": "PRINTING"}])", std::nullopt},
        {"an HTML page", "<html>login</html>", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sides are optionals, so a malformed reply has to give no value; an idle status
        // would not match.
        EXPECT_EQ(PrusaLinkClient::decodeStatus(c.body), c.expected);
    }
}

TEST(PrusaLinkClient, AsksForTheJobOnTheBaseUrl)
{
    const auto url = PrusaLinkClient::requestURL(connectionTo(QStringLiteral("printer-1:8080")));
    ASSERT_TRUE(url.has_value());
    // The port typed with the host stays in the URL, and the path is put after it.
    EXPECT_EQ(url->toString(QUrl::FullyEncoded), QStringLiteral("http://printer-1:8080/api/v1/job"));
    // A host that yields no base URL yields no request URL either, so the caller has to test the
    // result before use.
    EXPECT_FALSE(PrusaLinkClient::requestURL(connectionTo(QStringLiteral("printer 1"))).has_value());
}

// Sends a real request for each key and inspects what the server received. An unusable key is left
// out, but the request still goes out and its answer is still read.
TEST(PrusaLinkClient, SendsTheKeyOnlyInItsHeader)
{
    struct Case {
        const char* name;
        QString key;
        std::optional<QByteArray> expectedHeader;
    };
    const Case cases[]{
        {"stored key", QStringLiteral("8ojHKHGNuAHA2bM"), QByteArray("8ojHKHGNuAHA2bM")},
        {"no key", QString(), std::nullopt},
        // A line break would end the header and start one of the key's choosing.
        {"key with a line break", QStringLiteral("abc\r\nX-Injected: 1"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A server per case keeps the request list at one entry, which front() below relies on.
        test::CannedHttpServer server;
        server.setReply(test::CannedReply::answer(200, printingReply));
        LiveNetworkSession session;
        const PrinterConnection connection = connectionTo(server.hostText());
        const PrusaLinkClient client(connection, session, c.key);

        // The outer optional tells an answer from none at all; the reply must decode to the same
        // status whatever the key was.
        EXPECT_EQ(test::askStatus(client), std::optional<LiveResult>(printingStatus));

        ASSERT_EQ(server.requests().size(), 1u);
        const auto& request = server.requests().front();
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, "/api/v1/job");
        // Compares presence first, so a header sent with an empty value counts as a failure when
        // none is expected.
        EXPECT_EQ(request.headers.contains("x-api-key"), c.expectedHeader.has_value());
        if (c.expectedHeader) {
            EXPECT_EQ(request.headers.value("x-api-key"), *c.expectedHeader);
        }
        // If the line break went through, the second half of the key would arrive as a header of
        // its own under this name.
        EXPECT_FALSE(request.headers.contains("x-injected"));
    }
}

TEST(PrusaLinkClient, NoJobIsIdleAndOtherStatusesFail)
{
    struct Case {
        const char* name;
        test::CannedReply reply;
        LiveResult expected;
    };
    // 204 is PrusaLink's way of saying that there is no job, so it gives a default status and no
    // error. The 500 case carries a valid printing body on purpose: the code has to win over the
    // content. With 200 the body decides, and a web page in its place is malformed, not an HTTP
    // error.
    const Case cases[]{
        {"200", test::CannedReply::answer(200, printingReply), printingStatus},
        {"204", test::CannedReply::answer(204), LiveStatus()},
        {"401", test::CannedReply::answer(401, R"({"title": "Unauthorized"})"), LiveError::httpStatus(401)},
        {"403", test::CannedReply::answer(403), LiveError::httpStatus(403)},
        {"404", test::CannedReply::answer(404, "Not Found"), LiveError::httpStatus(404)},
        {"409", test::CannedReply::answer(409), LiveError::httpStatus(409)},
        {"500", test::CannedReply::answer(500, printingReply), LiveError::httpStatus(500)},
        {"HTML with 200", test::CannedReply::answer(200, "<html><body>PrusaLink</body></html>"),
         LiveError::malformedResponse()},
    };
    // Server, session and client serve all cases. They are declared in this order so that the
    // client, which is given the session, is destroyed before it.
    test::CannedHttpServer server;
    LiveNetworkSession session;
    const PrusaLinkClient client(connectionTo(server.hostText()), session, QString());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the question is asked; askStatus returns with the answer, so a reply is not
        // exchanged while a request is still using it.
        server.setReply(c.reply);
        EXPECT_EQ(test::askStatus(client), std::optional<LiveResult>(c.expected));
    }
}

} // namespace
} // namespace stratavue
