#include "Stratavue/Live/PrinterLiveSession.h"

#include "GcodeLive/MoonrakerClient.h"
#include "GcodeLive/PrinterKeyStore.h"
#include "GcodeLive/PrusaLinkClient.h"
#include "Stratavue/Desktop/SystemActivity.h"

#include <QPointer>
#include <QStringList>

#include <utility>

namespace stratavue {

namespace {

constexpr int notFoundStatus = 404;

// Letter case and canonically equivalent spellings do not tell two file names apart.
QString comparable(const QString& name)
{
    return name.normalized(QString::NormalizationForm_D).toLower().normalized(QString::NormalizationForm_D);
}

// A printer that reports the end of another file's job prints nothing: the same status, idle.
LiveStatus idleAfter(const LiveStatus& ended)
{
    return LiveStatus(LiveStatus::State::idle, ended.fileName(), ended.progress(), ended.bytePosition(),
                      ended.fileSize())
        .withUnreadMembers(ended.unreadMembers());
}

} // namespace

LiveFailure liveFailureOf(const LiveError& error)
{
    switch (error.code()) {
    case LiveError::Code::invalidHost:
        return LiveFailure::unreachable;
    case LiveError::Code::httpStatus:
        if (error.statusCode() == 401 || error.statusCode() == 403) {
            return LiveFailure::keyRefused;
        }
        return LiveFailure::unexpectedReply;
    case LiveError::Code::malformedResponse:
        return LiveFailure::unexpectedReply;
    case LiveError::Code::firmwareDisconnected:
        return LiveFailure::firmwareDisconnected;
    }
    return LiveFailure::unexpectedReply;
}

LiveFailure liveFailureOf(const LiveTransportError& error)
{
    switch (error.code) {
    // A transfer cut short on the way: the session's silence timeout or the request's deadline
    // (the session's own stops are never answered).
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::RemoteHostClosedError:
        return LiveFailure::noAnswer;
    // The printer answered, but not with anything a status can come from.
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::UnknownContentError:
        return LiveFailure::unexpectedReply;
    default:
        return LiveFailure::unreachable;
    }
}

QString fileBaseName(const QString& reported)
{
    const QStringList pieces = reported.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? reported : pieces.last();
}

PrinterLiveSession::PrinterLiveSession(PrinterConnection connection, std::unique_ptr<const LivePrinterClient> client,
                                       QString documentFileName, std::optional<LiveLayerMapper> mapper, Drive drive,
                                       Options options, QObject* parent)
    : LiveSession(parent), connection_(std::move(connection)), client_(std::move(client)),
      documentFileName_(std::move(documentFileName)), mapper_(std::move(mapper)), drive_(std::move(drive))
{
    pause_.setSingleShot(true);
    pause_.setTimerType(Qt::PreciseTimer); // the pause is the interval, not a coarse approximation
    pause_.setInterval(options.pollInterval);
    connect(&pause_, &QTimer::timeout, this, &PrinterLiveSession::poll);
}

PrinterLiveSession::PrinterLiveSession(PrinterConnection connection, ClientMaker makeClient, QString documentFileName,
                                       std::optional<LiveLayerMapper> mapper, Drive drive, Options options,
                                       QObject* parent)
    : PrinterLiveSession(std::move(connection), std::unique_ptr<const LivePrinterClient>(), std::move(documentFileName),
                         std::move(mapper), std::move(drive), options, parent)
{
    makeClient_ = std::move(makeClient);
}

PrinterLiveSession::~PrinterLiveSession() { stop(); }

void PrinterLiveSession::start()
{
    stop();
    setPhase(LivePhase::of(LivePhase::Kind::connecting));
    activity_ = std::make_unique<SystemActivity>(QStringLiteral("live print following"));
    polling_ = true;
    poll();
}

void PrinterLiveSession::stop()
{
    polling_ = false;
    pause_.stop();
    if (request_) {
        request_->request_stop(); // on the GUI thread: its answer will never be delivered
        request_.reset();
    }
    activity_.reset();
}

void PrinterLiveSession::setMapper(std::optional<LiveLayerMapper> mapper) { mapper_ = std::move(mapper); }

void PrinterLiveSession::poll()
{
    if (!polling_) {
        return;
    }
    if (!client_) {
        if (!clientAsked_ && makeClient_) {
            clientAsked_ = true;
            askClient();
        }
        return;
    }
    request_.emplace();
    ++requests_;
    client_->status(request_->get_token(), [self = QPointer<PrinterLiveSession>(this)](const LiveResult& result) {
        if (self) {
            self->answered(result);
        }
    });
}

void PrinterLiveSession::keyChanged()
{
    if (!makeClient_) {
        return;
    }
    clientAsked_ = true;
    askClient();
}

void PrinterLiveSession::askClient()
{
    const int made = ++clientsAsked_;
    makeClient_([self = QPointer<PrinterLiveSession>(this), made](std::unique_ptr<const LivePrinterClient> client,
                                                                  bool keyUnread) {
        if (self) {
            self->clientReady(made, std::move(client), keyUnread);
        }
    });
}

void PrinterLiveSession::clientReady(int made, std::unique_ptr<const LivePrinterClient> client, bool keyUnread)
{
    // Only the client of the latest key is kept; a request in flight ends with the one it went with.
    if (made != clientsAsked_ || !client) {
        return;
    }
    const bool first = !client_;
    client_ = std::move(client);
    keyUnread_ = keyUnread;
    // Polling that was stopped meanwhile starts with the next start().
    if (first && polling_ && !request_ && !pause_.isActive()) {
        poll();
    }
}

void PrinterLiveSession::answered(const LiveResult& result)
{
    request_.reset();
    if (!polling_) {
        return;
    }
    const auto* error = std::get_if<LiveError>(&result);
    // A restarting Moonraker answers "not found" until its interfaces are back, about a second and
    // a half: a poll or two of that keeps what the printer said last.
    if (error && error->code() == LiveError::Code::httpStatus && error->statusCode() == notFoundStatus) {
        ++notFoundInARow_;
    } else {
        notFoundInARow_ = 0;
    }
    const bool keptThroughRestart = notFoundInARow_ > 0 && notFoundInARow_ <= notFoundGracePolls;
    if (const auto* status = std::get_if<LiveStatus>(&result)) {
        apply(*status);
    } else if (error && !keptThroughRestart) {
        const LiveFailure failure = liveFailureOf(*error);
        // A refusal of a request sent without its key says nothing of the key the user typed.
        setPhase(LivePhase::failed(failure == LiveFailure::keyRefused && keyUnread_ ? LiveFailure::keyUnavailable
                                                                                    : failure));
    } else if (const auto* transport = std::get_if<LiveTransportError>(&result)) {
        setPhase(LivePhase::failed(liveFailureOf(*transport)));
    }
    // The pause starts once the answer is in: polls are the interval plus the request time apart.
    if (polling_) {
        pause_.start();
    }
}

void PrinterLiveSession::apply(const LiveStatus& status)
{
    // A printer keeps reporting the last job it ended, its file and how it ended, until it starts
    // another: the end of another file is no end of this one, and the printer prints nothing.
    const bool namesThisDocument = printsThisDocument(status);
    switch (status.state()) {
    case LiveStatus::State::complete:
    case LiveStatus::State::error:
    case LiveStatus::State::cancelled:
        if (!namesThisDocument) {
            setPhase(LivePhase::following(idleAfter(status)));
            return;
        }
        if (status.state() != LiveStatus::State::complete) {
            setPhase(LivePhase::following(status));
            return;
        }
        setPhase(LivePhase::of(LivePhase::Kind::ended));
        if (drive_) {
            drive_(LiveTarget{LiveTarget::Fraction{1.0}});
        }
        stop();
        return;
    case LiveStatus::State::idle:
    case LiveStatus::State::firmwareStarting:
    case LiveStatus::State::firmwareStopped:
        setPhase(LivePhase::following(status));
        return;
    case LiveStatus::State::printing:
    case LiveStatus::State::paused:
        break;
    }
    if (!namesThisDocument) {
        setPhase(LivePhase::mismatch(fileBaseName(*status.fileName())));
        return;
    }
    setPhase(LivePhase::following(status));
    if (!drive_) {
        return;
    }
    if (status.bytePosition() && mapper_) {
        if (const auto position = mapper_->position(*status.bytePosition())) {
            drive_(LiveTarget{LiveTarget::Layer{position->layer, position->fraction}});
            return;
        }
    }
    if (status.progress()) {
        drive_(LiveTarget{LiveTarget::Fraction{*status.progress()}});
    }
}

bool PrinterLiveSession::printsThisDocument(const LiveStatus& status) const
{
    // A printer that names no file, or one whose name could not be read, is taken at its word.
    if (!status.fileName() || status.fileNameUnread()) {
        return true;
    }
    return comparable(fileBaseName(*status.fileName())) == comparable(documentFileName_);
}

void PrinterLiveSession::setPhase(LivePhase phase)
{
    if (phase == phase_) {
        return;
    }
    phase_ = std::move(phase);
    emit phaseChanged();
}

LiveSessionFactory makeLiveSessionFactory(LiveNetworkSession& network, PrinterKeyStore& keys,
                                          PrinterLiveSession::Options options)
{
    return [&network, &keys, options](const PrinterConnection& connection, const QString& documentFileName,
                                      const std::optional<LiveLayerMapper>& mapper,
                                      LiveSession::Drive drive) -> std::unique_ptr<LiveSession> {
        PrinterLiveSession::ClientMaker makeClient;
        const QPointer<LiveNetworkSession> carrier(&network);
        // Both interfaces take an optional key: a Moonraker without trusted clients asks for one too.
        makeClient = [carrier, &keys, connection](PrinterLiveSession::ClientReady ready) {
            keys.readAPIKey(connection.id, [carrier, connection, ready = std::move(ready)](
                                               const QString& key, PrinterKeyStore::ReadOutcome outcome) {
                if (!carrier) {
                    return;
                }
                std::unique_ptr<const LivePrinterClient> client;
                if (connection.kind == PrinterConnection::Kind::prusaLink) {
                    client = std::make_unique<PrusaLinkClient>(connection, *carrier, key);
                } else {
                    client = std::make_unique<MoonrakerClient>(connection, *carrier, key);
                }
                ready(std::move(client), outcome == PrinterKeyStore::ReadOutcome::unavailable);
            });
        };
        auto session = std::make_unique<PrinterLiveSession>(connection, std::move(makeClient), documentFileName, mapper,
                                                            std::move(drive), options);
        // A key saved while following goes with the next poll.
        QObject::connect(&keys, &PrinterKeyStore::apiKeyChanged, session.get(),
                         [followed = session.get(), id = connection.id](const QUuid& changed) {
                             if (changed == id) {
                                 followed->keyChanged();
                             }
                         });
        return session;
    };
}

} // namespace stratavue
