/*
 * Checks the Moonraker client from both ends: how it decodes a reply body, and what it puts on the
 * wire. The decoding and URL tests call static functions with plain values and need no server. The
 * others start a CannedHttpServer, point a client at its host text and wait in askStatus() while
 * client and server share one event loop. Expected values are built as LiveStatus or LiveError
 * objects, so a comparison covers the whole result and not single fields.
 */
#include "GcodeLive/LiveNetworkSession.h"
#include "GcodeLive/MoonrakerClient.h"
#include "tests/GcodeLive/CannedHttpServer.h"
#include "tests/GcodeLive/LiveTestSupport.h"

#include <gtest/gtest.h>

namespace stratavue {
namespace {

using State = LiveStatus::State;

// A printer in the middle of a print, as Moonraker answers the query (members the client does
// not read included).
const QByteArray printingReply = R"({
  "result": {
    "eventtime": 578243.57614433,
    "status": {
      "print_stats": {
        "filename": "calibration/benchy_0.2mm_PLA.gcode",
        "total_duration": 1843.27,
        "print_duration": 1799.88,
        "filament_used": 2113.4,
        "state": "printing",
        "message": "",
        "info": {"total_layer": 240, "current_layer": 97}
      },
      "virtual_sdcard": {
        "file_path": "/home/pi/printer_data/gcodes/calibration/benchy_0.2mm_PLA.gcode",
        "progress": 0.4213,
        "is_active": true,
        "file_position": 1584213,
        "file_size": 3760120
      }
    }
  }
})";

// The name comes from print_stats.filename, not from the absolute file_path under virtual_sdcard;
// progress and the two byte counts come from virtual_sdcard.
const LiveStatus printingStatus(State::printing, QStringLiteral("calibration/benchy_0.2mm_PLA.gcode"), 0.4213, 1584213,
                                3760120);

// A printer with no print loaded.
const QByteArray standbyReply = R"({"result": {"eventtime": 12.5, "status": {
  "print_stats": {"filename": "", "state": "standby", "message": ""},
  "virtual_sdcard": {"file_path": null, "progress": 0.0, "is_active": false, "file_position": 0, "file_size": 0}}}})";

// Wraps the members in a reply whose state is printing, so the cases can vary the file numbers
// alone. The closing braces must match those opened in the literal, or each case would fail as
// malformed JSON.
QByteArray withSdcard(const char* members)
{
    return QByteArray(R"({"result": {"status": {"print_stats": {"state": "printing"}, "virtual_sdcard": {)") + members +
           "}}}}";
}

// Leaves out virtual_sdcard altogether, so the decoded status has neither progress nor byte
// counts.
QByteArray withPrintStats(const char* members)
{
    return QByteArray(R"({"result": {"status": {"print_stats": {)") + members + "}}}}";
}

// No file name, to match withSdcard(), which reports none.
LiveStatus printing(std::optional<double> progress, std::optional<std::int64_t> position,
                    std::optional<std::int64_t> size)
{
    return LiveStatus(State::printing, std::nullopt, progress, position, size);
}

LiveStatus withState(State state) { return LiveStatus(state, std::nullopt, std::nullopt, std::nullopt, std::nullopt); }

PrinterConnection connectionTo(const QString& host)
{
    PrinterConnection connection;
    connection.name = QStringLiteral("Voron");
    connection.host = host;
    return connection;
}

// Covers three outcomes. A body without the expected objects decodes to nothing. A single member
// that cannot be read is dropped and listed by name. A missing or null member is simply absent and
// is not listed.
TEST(MoonrakerClient, DecodesTheQueryReply)
{
    struct Case {
        const char* name;
        // Raw bytes, since one case holds a byte that is not valid UTF-8. That literal is split
        // after \xe8 because a hex escape would otherwise take the following c and e as further
        // digits.
        QByteArray body;
        // The line runs between containers and values. A print_stats that is a string, or a
        // virtual_sdcard that is a number, makes the reply malformed, while a state that is a
        // number costs just that member. A null print_stats counts as absent, but a null status is
        // malformed.
        std::optional<LiveStatus> expected; // none: malformed
    };
    // Numbers slightly out of range are clamped, as -3 becomes 0 and 1.0000001 becomes 1.0, and
    // fractions are cut, as 1.9 becomes 1. A number that does not fit 64 bits is listed as unread
    // instead: 9223372036854775808 is one more than the largest count, and -1e30 is not clamped to
    // 0. An unknown state text such as "Printing" falls back to idle without being listed. A
    // webhooks state of shutdown, error or startup overrides the print state but keeps the file
    // name, while ready leaves the print state alone.
    const Case cases[]{
        {"printing", printingReply, printingStatus},
        {"standby", standbyReply, LiveStatus(State::idle, QString(), 0.0, 0, 0)},
        {"empty status", R"({"result": {"status": {}}})", LiveStatus()},
        {"paused", withPrintStats(R"("state": "paused")"), withState(State::paused)},
        {"complete", withPrintStats(R"("state": "complete")"), withState(State::complete)},
        {"error with its message",
         withPrintStats(
             R"("state": "error", "message": "Error on 'SET_VELOCITY_LIMIT VELOCITY=abc': unable to parse abc")"),
         LiveStatus(State::error, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                    QStringLiteral("Error on 'SET_VELOCITY_LIMIT VELOCITY=abc': unable to parse abc"))},
        {"error without a message", withPrintStats(R"("state": "error", "message": "")"), withState(State::error)},
        {"cancelled", withPrintStats(R"("state": "cancelled", "message": "")"), withState(State::cancelled)},
        {"a message beside another state is no error's", withPrintStats(R"("state": "printing", "message": "x")"),
         withState(State::printing)},
        {"state with a capital", withPrintStats(R"("state": "Printing")"), withState(State::idle)},
        {"state null", withPrintStats(R"("state": null, "filename": null)"), withState(State::idle)},
        {"print stats null", R"({"result": {"status": {"print_stats": null}}})", LiveStatus()},
        {"file name kept as given", withPrintStats(R"("state": "printing", "filename": "A/B c.gcode")"),
         LiveStatus(State::printing, QStringLiteral("A/B c.gcode"), std::nullopt, std::nullopt, std::nullopt)},
        {"progress just above one", withSdcard(R"("progress": 1.0000001)"), printing(1.0, std::nullopt, std::nullopt)},
        {"progress below zero", withSdcard(R"("progress": -0.1)"), printing(0.0, std::nullopt, std::nullopt)},
        {"fractional position truncated", withSdcard(R"("file_position": 1.9, "file_size": 2.999)"),
         printing(std::nullopt, 1, 2)},
        {"negative position", withSdcard(R"("file_position": -3)"), printing(std::nullopt, 0, std::nullopt)},
        {"position beyond 64 bits", withSdcard(R"("file_position": 1e30, "file_size": 9223372036854775808)"),
         printing(std::nullopt, std::nullopt, std::nullopt)
             .withUnreadMembers({QStringLiteral("file_position"), QStringLiteral("file_size")})},
        {"position far below 64 bits", withSdcard(R"("file_position": -1e30)"),
         printing(std::nullopt, std::nullopt, std::nullopt).withUnreadMembers({QStringLiteral("file_position")})},
        {"a number beyond any range", withSdcard(R"("progress": 0.5, "file_position": 1e999, "file_size": 10)"),
         printing(0.5, std::nullopt, 10).withUnreadMembers({QStringLiteral("file_position")})},
        {"size null", withSdcard(R"("file_size": null)"), printing(std::nullopt, std::nullopt, std::nullopt)},
        {"no result", R"({"status": {}})", std::nullopt},
        {"result not an object", R"({"result": []})", std::nullopt},
        {"no status", R"({"result": {"eventtime": 1.0}})", std::nullopt},
        {"status null", R"({"result": {"status": null}})", std::nullopt},
        {"print stats a string", R"({"result": {"status": {"print_stats": "printing"}}})", std::nullopt},
        // One value that does not read costs that value, and is named; the rest of the status stands.
        {"state a number", withPrintStats(R"("state": 1)"),
         withState(State::idle).withUnreadMembers({QStringLiteral("state")})},
        {"file name an array", withPrintStats(R"("state": "paused", "filename": ["a"])"),
         withState(State::paused).withUnreadMembers({QStringLiteral("filename")})},
        {"progress a string", withSdcard(R"("progress": "0.5", "file_position": 7)"),
         printing(std::nullopt, 7, std::nullopt).withUnreadMembers({QStringLiteral("progress")})},
        {"position a boolean", withSdcard(R"("file_position": true)"),
         printing(std::nullopt, std::nullopt, std::nullopt).withUnreadMembers({QStringLiteral("file_position")})},
        {"file name with a byte that is no UTF-8",
         withPrintStats("\"state\": \"printing\", \"filename\": \"pi\xe8"
                        "ce.gcode\""),
         LiveStatus(State::printing, QStringLiteral("pi\uFFFDce.gcode"), std::nullopt, std::nullopt, std::nullopt)
             .withUnreadMembers({QStringLiteral("filename")})},
        // Klipper stopped: its job still says where it was, webhooks says why it stopped.
        {"Klipper shut down while printing",
         R"({"result": {"status": {"print_stats": {"state": "paused", "filename": "a.gcode"},
            "webhooks": {"state": "shutdown", "state_message": "Emergency stop"}}}})",
         LiveStatus(State::firmwareStopped, QStringLiteral("a.gcode"), std::nullopt, std::nullopt, std::nullopt,
                    QStringLiteral("Emergency stop"))},
        {"Klipper in error", R"({"result": {"status": {"print_stats": {"state": "standby"},
            "webhooks": {"state": "error", "state_message": "mcu 'mcu': Unable to connect"}}}})",
         LiveStatus(State::firmwareStopped, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                    QStringLiteral("mcu 'mcu': Unable to connect"))},
        {"Klipper starting, without a word",
         R"({"result": {"status": {"webhooks": {"state": "startup", "state_message": ""}}}})",
         withState(State::firmwareStarting)},
        // Connecting to its micro-controller is no stop: Klipper says so while it tries.
        {"Klipper connecting to its MCU", R"({"result": {"status": {"print_stats": {"state": "standby"},
            "webhooks": {"state": "startup", "state_message": "Printer is not ready\nThe klippy host software is attempting to connect.  Please\nretry in a few moments.\n"}}}})",
         LiveStatus(State::firmwareStarting, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                    QStringLiteral("Printer is not ready\nThe klippy host software is attempting to connect.  "
                                   "Please\nretry in a few moments.\n"))},
        {"Klipper ready", R"({"result": {"status": {"print_stats": {"state": "printing"},
            "webhooks": {"state": "ready", "state_message": "Printer is ready"}}}})",
         withState(State::printing)},
        {"virtual sdcard a number", R"({"result": {"status": {"virtual_sdcard": 3}}})", std::nullopt},
        {"an array", "[]", std::nullopt},
        {"an HTML page", "<html><body>502 Bad Gateway</body></html>", std::nullopt},
        {"truncated JSON", printingReply.left(120), std::nullopt},
        {"empty body", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares optionals, so a body that should be refused and one that should decode go
        // through the same check.
        EXPECT_EQ(MoonrakerClient::decodeStatus(c.body), c.expected);
    }
}

// The names in the query must stay in step with the members decodeStatus() reads: an object that
// is not asked for would look like one that was not reported.
TEST(MoonrakerClient, QueriesOnlyTheObjectsItReads)
{
    struct Case {
        const char* host;
        const char* expected; // nullptr: no URL
    };
    // The host is a bare name or address with an optional port. Without a port none is added to
    // the URL, and a host that already has a scheme is refused, as is an empty one.
    const Case cases[]{
        {"printer-1:8080", "http://printer-1:8080/printer/objects/query?print_stats&virtual_sdcard&webhooks"},
        {"192.168.1.20", "http://192.168.1.20/printer/objects/query?print_stats&virtual_sdcard&webhooks"},
        {"http://printer-1", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const auto url = MoonrakerClient::requestURL(connectionTo(QString::fromUtf8(c.host)));
        if (c.expected == nullptr) {
            EXPECT_FALSE(url.has_value());
        } else {
            // Stops the test here if there is no URL, because the next line dereferences it.
            ASSERT_TRUE(url.has_value());
            // Fully encoded, to compare the form that is sent and not one prettified for display.
            EXPECT_EQ(url->toString(QUrl::FullyEncoded).toStdString(), c.expected);
        }
    }
}

TEST(MoonrakerClient, SendsOnePlainGetAndDecodesTheAnswer)
{
    // Server and session are declared before the client, so they are destroyed after it and
    // outlive its use of them.
    test::CannedHttpServer server;
    server.setReply(test::CannedReply::answer(200, printingReply).withHeader("Content-Type", "application/json"));
    LiveNetworkSession session;
    const MoonrakerClient client(connectionTo(server.hostText()), session);

    const auto answer = test::askStatus(client);

    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, LiveResult(printingStatus));
    // Exactly one request, so neither a retry nor a probe beforehand goes unnoticed.
    ASSERT_EQ(server.requests().size(), 1u);
    const auto& request = server.requests().front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/printer/objects/query?print_stats&virtual_sdcard&webhooks");
    // The server stores header names in lower case, so the lookup must use lower case too. This
    // client was made without a key.
    EXPECT_FALSE(request.headers.contains("x-api-key"));
    // A GET without a body announces no length.
    EXPECT_FALSE(request.headers.contains("content-length"));
}

// A Moonraker without trusted clients takes the key PrusaLink takes; a key that would end the
// header is never sent.
TEST(MoonrakerClient, SendsItsKeyWhenItHasOne)
{
    struct Case {
        const char* name;
        QString key;
        // None means that the header must be absent altogether, which is not the same as being
        // sent empty.
        std::optional<QByteArray> sent;
    };
    // With the line break let through, "X-Other: 1" would arrive as a header of its own. The
    // request is still made in that case, just without a key.
    const Case cases[]{
        {"a key", QStringLiteral("0123abcd"), QByteArray("0123abcd")},
        {"no key", QString(), std::nullopt},
        {"a key with a line break", QStringLiteral("abc\r\nX-Other: 1"), std::nullopt},
    };
    // One server serves all the cases, so its list of requests grows from case to case.
    test::CannedHttpServer server;
    server.setReply(test::CannedReply::answer(200, printingReply));
    LiveNetworkSession session;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MoonrakerClient client(connectionTo(server.hostText()), session, c.key);
        // Taken before asking, so the check below proves that this case added one request and that
        // back() is the one it sent.
        const std::size_t before = server.requests().size();
        // Any answer will do, even an error, since this test looks at the request and not at the
        // result.
        ASSERT_TRUE(test::askStatus(client).has_value());
        ASSERT_EQ(server.requests().size(), before + 1);
        const auto& headers = server.requests().back().headers;
        // value() returns an empty array for a missing header, so contains() is asked first to
        // keep missing and empty apart.
        EXPECT_EQ(headers.contains("x-api-key") ? std::optional(headers.value("x-api-key")) : std::nullopt, c.sent);
    }
}

// The status code is judged before the body: the 404 carries a perfectly good printing reply and
// must still come back as an error.
TEST(MoonrakerClient, AcceptsOnlyStatus200)
{
    struct Case {
        const char* name;
        test::CannedReply reply;
        // Takes a LiveStatus or a LiveError alike, so one table holds successes and failures.
        LiveResult expected;
    };
    // 204 is a success in HTTP but has no body to decode, so it is reported as httpStatus(204).
    // The two 503 cases differ in their body: Moonraker's JSON error saying that the Klippy host
    // is not connected becomes firmwareDisconnected, while an HTML page, such as a proxy might
    // send, stays httpStatus(503). With a 200, an unusable body gives malformedResponse.
    const Case cases[]{
        {"200", test::CannedReply::answer(200, standbyReply), LiveStatus(State::idle, QString(), 0.0, 0, 0)},
        {"204", test::CannedReply::answer(204), LiveError::httpStatus(204)},
        {"401 as Moonraker sends it",
         test::CannedReply::answer(401, R"({"error": {"code": 401, "message": "Unauthorized", "traceback": ""}})"),
         LiveError::httpStatus(401)},
        {"503 of a Klipper not connected",
         test::CannedReply::answer(
             503, R"({"error": {"code": 503, "message": "Klippy Host not connected", "traceback": ""}})"),
         LiveError::firmwareDisconnected()},
        {"another 503", test::CannedReply::answer(503, "<html>Service Unavailable</html>"), LiveError::httpStatus(503)},
        {"404", test::CannedReply::answer(404, printingReply), LiveError::httpStatus(404)},
        {"500", test::CannedReply::answer(500, "{}"), LiveError::httpStatus(500)},
        {"HTML with 200", test::CannedReply::answer(200, "<!DOCTYPE html><html></html>"),
         LiveError::malformedResponse()},
        {"no result with 200", test::CannedReply::answer(200, "{}"), LiveError::malformedResponse()},
    };
    test::CannedHttpServer server;
    LiveNetworkSession session;
    // The same client asks for each case, so an error answer must not keep it from asking again.
    const MoonrakerClient client(connectionTo(server.hostText()), session);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before asking, because the server looks up its reply when the request arrives.
        server.setReply(c.reply);
        // Comparing optionals makes a missing answer an ordinary failure of this case, and the
        // loop goes on to the next.
        EXPECT_EQ(test::askStatus(client), std::optional<LiveResult>(c.expected));
    }
}

} // namespace
} // namespace stratavue
