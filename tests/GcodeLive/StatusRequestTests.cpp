/*
 * Runs status requests of the Moonraker and PrusaLink clients against a local server that can
 * answer, stay silent, trickle, flood or redirect, and checks how each request ends. It ends with
 * a status, a client error or a transport error, or with no call at all once it was stopped or its
 * session is gone. Where both clients take turns on one server, its counters are read before each
 * turn and compared as differences. Limits on time, size and redirects belong to the session and
 * the request, so most tests expect the same from both clients.
 */
#include "GcodeLive/LiveNetworkSession.h"
#include "GcodeLive/MoonrakerClient.h"
#include "GcodeLive/PrusaLinkClient.h"
#include "GcodeLive/StatusRequest.h"
#include "tests/GcodeLive/CannedHttpServer.h"
#include "tests/GcodeLive/LiveTestSupport.h"

#include <QHostAddress>

#include <gtest/gtest.h>

#include <memory>

namespace stratavue {
namespace {

using namespace std::chrono_literals;

// A valid Moonraker reply without any printer values; it decodes to a default status, which makes
// it a neutral body for tests about transport.
const QByteArray moonrakerIdle = R"({"result": {"status": {}}})";

PrinterConnection connectionTo(const QString& host, PrinterConnection::Kind kind)
{
    PrinterConnection connection;
    connection.host = host;
    connection.kind = kind;
    return connection;
}

// One client of each kind on the same host and session.
std::vector<std::unique_ptr<LivePrinterClient>> bothClients(const QString& host, LiveNetworkSession& session)
{
    std::vector<std::unique_ptr<LivePrinterClient>> clients;
    clients.push_back(
        std::make_unique<MoonrakerClient>(connectionTo(host, PrinterConnection::Kind::moonraker), session));
    clients.push_back(
        std::make_unique<PrusaLinkClient>(connectionTo(host, PrinterConnection::Kind::prusaLink), session, QString()));
    return clients;
}

// A loopback port on which nothing listens.
quint16 closedPort()
{
    // Listening on port 0 lets the system choose a free port. The number has to be read before
    // close(), and closing makes later connections to it refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Two limits work together: 5000 ms without any data, and 10 s for the request as a whole however
// steadily data comes. The tests below rely on these defaults where they set none.
TEST(StatusRequest, SessionWaitsFiveSecondsForDataAndStaysOnItsOrigin)
{
    const LiveNetworkSession session;
    EXPECT_EQ(session.transferTimeout(), 5000);
    EXPECT_EQ(session.requestDeadline(), 10s);
    EXPECT_EQ(session.redirectPolicy(), QNetworkRequest::SameOriginRedirectPolicy);
    EXPECT_EQ(session.cache(), nullptr);
}

// A host that gives no URL is still answered through the handler, with invalidHost, so a caller
// does not wait for a reply that cannot come.
TEST(StatusRequest, HostWithoutBaseUrlFailsLater)
{
    LiveNetworkSession session;
    for (const char* host : {"", "my host", "printer:0", "[::1]:7125"}) {
        SCOPED_TRACE(host);
        for (const auto& client : bothClients(QString::fromUtf8(host), session)) {
            EXPECT_EQ(test::askStatus(*client), std::optional<LiveResult>(LiveError::invalidHost()));
        }
    }
}

TEST(StatusRequest, NetworkFailuresPassThrough)
{
    test::CannedHttpServer silent;
    silent.setReply(test::CannedReply::silence());
    struct Case {
        const char* name;
        QString host;
        std::chrono::milliseconds sessionTimeout;
    };
    // The 3 s wait below tells the causes apart. A refusal has to arrive by itself, as the
    // session's 5000 ms would end too late. Against the silent server the 200 ms must apply; a
    // wait of 60 s would leave askStatus without an answer.
    const Case cases[]{
        {"refused connection", QStringLiteral("127.0.0.1:%1").arg(closedPort()), 5000ms},
        // PrusaLink's own 60 s must not lengthen the session's wait.
        {"no answer within the session's timeout", silent.hostText(), 200ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LiveNetworkSession session(c.sessionTimeout);
        for (const auto& client : bothClients(c.host, session)) {
            const auto answer = test::askStatus(*client, 3s);
            ASSERT_TRUE(answer.has_value());
            EXPECT_TRUE(std::holds_alternative<LiveTransportError>(*answer)) << ::testing::PrintToString(*answer);
        }
    }
}

TEST(StatusRequest, OversizedBodiesAreRefused)
{
    // Valid JSON that exceeds the limit by the length of its envelope, so a malformed result can
    // come only from the size.
    const QByteArray huge =
        R"({"result": {"status": {}, "padding": ")" + QByteArray(maximumStatusReplyBytes, 'x') + "\"}}";
    struct Case {
        const char* name;
        test::CannedReply reply;
        LiveResult expected;
    };
    // With 404 the status code is reported and the size does not matter. The last body is padded
    // with spaces, which JSON allows after the value, to exactly maximumStatusReplyBytes, so the
    // limit itself is still accepted.
    const Case cases[]{
        {"with 200", test::CannedReply::answer(200, huge), LiveError::malformedResponse()},
        {"with 404", test::CannedReply::answer(404, huge), LiveError::httpStatus(404)},
        {"just within the limit",
         test::CannedReply::answer(200,
                                   moonrakerIdle + QByteArray(maximumStatusReplyBytes - moonrakerIdle.size(), ' ')),
         LiveStatus()},
    };
    test::CannedHttpServer server;
    LiveNetworkSession session;
    const MoonrakerClient client(connectionTo(server.hostText(), PrinterConnection::Kind::moonraker), session);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setReply(c.reply);
        EXPECT_EQ(test::askStatus(client), std::optional<LiveResult>(c.expected));
    }
}

// The size must be checked while data arrives: this body has no end at which it could be measured.
TEST(StatusRequest, EndlessBodyIsCutAtTheLimit)
{
    test::CannedHttpServer server;
    server.setReply(test::CannedReply::flood());
    LiveNetworkSession session;
    const MoonrakerClient client(connectionTo(server.hostText(), PrinterConnection::Kind::moonraker), session);

    // The wait of 20 s exceeds the session's 10 s deadline, so a body that was not cut would show
    // up as a timeout instead of a malformed response.
    EXPECT_EQ(test::askStatus(client, 20s), std::optional<LiveResult>(LiveError::malformedResponse()));

    EXPECT_TRUE(test::waitUntil([&] { return server.closedStreams() == 1; }));
    RecordProperty("streamedBytes", static_cast<int>(server.streamedBytes()));
    // What was sent before the connection closed: the limit, the read buffer and what the
    // system's socket buffers hold, nowhere near the gigabytes an unread flood reaches.
    EXPECT_GT(server.streamedBytes(), maximumStatusReplyBytes);
    // An upper bound with room for buffering, since the server can send more than the client has
    // read before it notices the close.
    EXPECT_LT(server.streamedBytes(), 16 * maximumStatusReplyBytes);
}

TEST(StatusRequest, TricklingReplyFailsAtTheDeadline)
{
    test::CannedHttpServer server;
    // Each byte comes well within the session's silence timeout, so only the deadline ends it.
    server.setReply(test::CannedReply::drip(500ms));
    LiveNetworkSession session;
    // With a byte each 500 ms, about three arrive before 1500 ms are over. The silence timeout
    // starts again with each byte and would not end the request.
    session.setRequestDeadline(1500ms);
    for (const auto& client : bothClients(server.hostText(), session)) {
        const int closedBefore = server.closedStreams();
        const auto answer = test::askStatus(*client, 5s);
        ASSERT_TRUE(answer.has_value()) << "still open after the deadline";
        // Reported as a timeout from the network layer, although the connection was still
        // delivering data.
        EXPECT_EQ(*answer, LiveResult(LiveTransportError{QNetworkReply::TimeoutError}));
        EXPECT_TRUE(test::waitUntil([&] { return server.closedStreams() == closedBefore + 1; }));
    }
    EXPECT_GE(server.streamedBytes(), 2);
}

// The second server would answer 200 with a body that the PrusaLink client reads as an idle
// status. Following the redirect would therefore produce a status and carry this printer's key to
// another server; both are checked.
TEST(StatusRequest, RedirectsToAnotherHostAreNotFollowed)
{
    test::CannedHttpServer elsewhere;
    elsewhere.setReply(test::CannedReply::answer(200, moonrakerIdle));
    test::CannedHttpServer printer;
    printer.setReply(test::CannedReply::answer(302).withHeader(
        "Location", elsewhere.url(QStringLiteral("/api/v1/job")).toEncoded()));
    LiveNetworkSession session;
    auto connection = connectionTo(printer.hostText(), PrinterConnection::Kind::prusaLink);
    const PrusaLinkClient client(connection, session, QStringLiteral("key-of-this-printer"));

    const auto answer = test::askStatus(client);

    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(std::holds_alternative<LiveStatus>(*answer)) << ::testing::PrintToString(*answer);
    EXPECT_EQ(printer.requests().size(), 1u);
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(StatusRequest, StopAbandonsTheRequestWithoutAnswer)
{
    test::CannedHttpServer server;
    server.setReply(test::CannedReply::silence());
    LiveNetworkSession session;
    for (const auto& client : bothClients(server.hostText(), session)) {
        const auto requestsBefore = server.requests().size();
        const int abandonedBefore = server.abandonedConnections();
        int calls = 0;
        std::stop_source stop;
        client->status(stop.get_token(), [&](const LiveResult&) { ++calls; });
        // The request has to be under way before it is stopped; otherwise this would repeat the
        // case of a token stopped beforehand.
        ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == requestsBefore + 1; }));

        stop.request_stop();

        EXPECT_TRUE(test::waitUntil([&] { return server.abandonedConnections() == abandonedBefore + 1; }));
        // Gives a late callback time to show itself, since a count of 0 right after the close
        // would prove little.
        test::settle(50ms);
        EXPECT_EQ(calls, 0);
    }
}

TEST(StatusRequest, NothingIsSentOnceStopped)
{
    test::CannedHttpServer server;
    LiveNetworkSession session;
    std::stop_source stop;
    stop.request_stop();
    int calls = 0;
    // The first host has no base URL and the second has one, so neither the invalidHost answer nor
    // a network error may reach the handler of a stopped request.
    for (const char* host : {"printer:0", "127.0.0.1"}) {
        for (const auto& client : bothClients(QString::fromUtf8(host), session)) {
            client->status(stop.get_token(), [&](const LiveResult&) { ++calls; });
        }
    }
    // The same against a listening server, which would record a request if one were sent.
    for (const auto& client : bothClients(server.hostText(), session)) {
        client->status(stop.get_token(), [&](const LiveResult&) { ++calls; });
    }
    test::settle(50ms);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(server.requests().empty());
}

// Destroying the session ends its open requests without calling their handlers. The client
// outlives it here and must notice that when asked again, instead of using the destroyed object.
TEST(StatusRequest, SessionGoneMidRequestCallsNothing)
{
    test::CannedHttpServer server;
    server.setReply(test::CannedReply::silence());
    auto session = std::make_unique<LiveNetworkSession>();
    const MoonrakerClient client(connectionTo(server.hostText(), PrinterConnection::Kind::moonraker), *session);
    int calls = 0;
    // An empty stop token can't be stopped, so the silence that follows is due to the session
    // alone.
    client.status({}, [&](const LiveResult&) { ++calls; });
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }));

    session.reset();
    client.status({}, [&](const LiveResult&) { ++calls; });

    test::settle(50ms);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(StatusRequest, CallsMayOverlapOnOneClient)
{
    test::CannedHttpServer server;
    server.setReply(test::CannedReply::answer(200, moonrakerIdle));
    LiveNetworkSession session;
    const MoonrakerClient client(connectionTo(server.hostText(), PrinterConnection::Kind::moonraker), session);
    std::vector<LiveResult> answers;
    std::stop_source stop;
    // All three requests start before any answer is awaited, so a client that kept state for a
    // single request would lose some of the answers.
    for (int i = 0; i < 3; ++i) {
        client.status(stop.get_token(), [&](const LiveResult& result) { answers.push_back(result); });
    }
    ASSERT_TRUE(test::waitUntil([&] { return answers.size() == 3; }));
    for (const auto& answer : answers) {
        EXPECT_EQ(answer, LiveResult(LiveStatus()));
    }
    EXPECT_EQ(server.requests().size(), 3u);
}

} // namespace
} // namespace stratavue
