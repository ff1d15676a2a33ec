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

const LiveStatus printingStatus(State::printing, QStringLiteral("calibration/benchy_0.2mm_PLA.gcode"), 0.4213, 1584213,
                                3760120);

// A printer with no print loaded.
const QByteArray standbyReply = R"({"result": {"eventtime": 12.5, "status": {
  "print_stats": {"filename": "", "state": "standby", "message": ""},
  "virtual_sdcard": {"file_path": null, "progress": 0.0, "is_active": false, "file_position": 0, "file_size": 0}}}})";

QByteArray withSdcard(const char* members)
{
    return QByteArray(R"({"result": {"status": {"print_stats": {"state": "printing"}, "virtual_sdcard": {)") + members +
           "}}}}";
}

QByteArray withPrintStats(const char* members)
{
    return QByteArray(R"({"result": {"status": {"print_stats": {)") + members + "}}}}";
}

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

TEST(MoonrakerClient, DecodesTheQueryReply)
{
    struct Case {
        const char* name;
        QByteArray body;
        std::optional<LiveStatus> expected; // none: malformed
    };
    const Case cases[]{
        {"printing", printingReply, printingStatus},
        {"standby", standbyReply, LiveStatus(State::idle, QString(), 0.0, 0, 0)},
        {"empty status", R"({"result": {"status": {}}})", LiveStatus()},
        {"paused", withPrintStats(R"("state": "paused")"), withState(State::paused)},
        {"complete", withPrintStats(R"("state": "complete")"), withState(State::complete)},
        {"error", withPrintStats(R"("state": "error", "message": "MCU shutdown")"), withState(State::error)},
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
         printing(std::nullopt, std::nullopt, std::nullopt)},
        {"position far below 64 bits", withSdcard(R"("file_position": -1e30)"),
         printing(std::nullopt, std::nullopt, std::nullopt)},
        {"size null", withSdcard(R"("file_size": null)"), printing(std::nullopt, std::nullopt, std::nullopt)},
        {"no result", R"({"status": {}})", std::nullopt},
        {"result not an object", R"({"result": []})", std::nullopt},
        {"no status", R"({"result": {"eventtime": 1.0}})", std::nullopt},
        {"status null", R"({"result": {"status": null}})", std::nullopt},
        {"print stats a string", R"({"result": {"status": {"print_stats": "printing"}}})", std::nullopt},
        {"state a number", withPrintStats(R"("state": 1)"), std::nullopt},
        {"file name an array", withPrintStats(R"("filename": ["a"])"), std::nullopt},
        {"progress a string", withSdcard(R"("progress": "0.5")"), std::nullopt},
        {"position a boolean", withSdcard(R"("file_position": true)"), std::nullopt},
        {"virtual sdcard a number", R"({"result": {"status": {"virtual_sdcard": 3}}})", std::nullopt},
        {"an array", "[]", std::nullopt},
        {"an HTML page", "<html><body>502 Bad Gateway</body></html>", std::nullopt},
        {"truncated JSON", printingReply.left(120), std::nullopt},
        {"empty body", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MoonrakerClient::decodeStatus(c.body), c.expected);
    }
}

TEST(MoonrakerClient, QueriesOnlyTheTwoObjectsItReads)
{
    struct Case {
        const char* host;
        const char* expected; // nullptr: no URL
    };
    const Case cases[]{
        {"printer-1:8080", "http://printer-1:8080/printer/objects/query?print_stats&virtual_sdcard"},
        {"192.168.1.20", "http://192.168.1.20/printer/objects/query?print_stats&virtual_sdcard"},
        {"http://printer-1", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const auto url = MoonrakerClient::requestURL(connectionTo(QString::fromUtf8(c.host)));
        if (c.expected == nullptr) {
            EXPECT_FALSE(url.has_value());
        } else {
            ASSERT_TRUE(url.has_value());
            EXPECT_EQ(url->toString(QUrl::FullyEncoded).toStdString(), c.expected);
        }
    }
}

TEST(MoonrakerClient, SendsOnePlainGetAndDecodesTheAnswer)
{
    test::CannedHttpServer server;
    server.setReply(test::CannedReply::answer(200, printingReply).withHeader("Content-Type", "application/json"));
    LiveNetworkSession session;
    const MoonrakerClient client(connectionTo(server.hostText()), session);

    const auto answer = test::askStatus(client);

    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, LiveResult(printingStatus));
    ASSERT_EQ(server.requests().size(), 1u);
    const auto& request = server.requests().front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/printer/objects/query?print_stats&virtual_sdcard");
    EXPECT_FALSE(request.headers.contains("x-api-key"));
    EXPECT_FALSE(request.headers.contains("content-length"));
}

TEST(MoonrakerClient, AcceptsOnlyStatus200)
{
    struct Case {
        const char* name;
        test::CannedReply reply;
        LiveResult expected;
    };
    const Case cases[]{
        {"200", test::CannedReply::answer(200, standbyReply), LiveStatus(State::idle, QString(), 0.0, 0, 0)},
        {"204", test::CannedReply::answer(204), LiveError::httpStatus(204)},
        {"401", test::CannedReply::answer(401, "Unauthorized"), LiveError::httpStatus(401)},
        {"404", test::CannedReply::answer(404, printingReply), LiveError::httpStatus(404)},
        {"500", test::CannedReply::answer(500, "{}"), LiveError::httpStatus(500)},
        {"HTML with 200", test::CannedReply::answer(200, "<!DOCTYPE html><html></html>"),
         LiveError::malformedResponse()},
        {"no result with 200", test::CannedReply::answer(200, "{}"), LiveError::malformedResponse()},
    };
    test::CannedHttpServer server;
    LiveNetworkSession session;
    const MoonrakerClient client(connectionTo(server.hostText()), session);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setReply(c.reply);
        EXPECT_EQ(test::askStatus(client), std::optional<LiveResult>(c.expected));
    }
}

} // namespace
} // namespace stratavue
