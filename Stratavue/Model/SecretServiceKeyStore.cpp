#include "Stratavue/Model/SecretServiceKeyStore.h"

#include "GcodeLive/PrinterConnection.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>

namespace stratavue {

namespace {

Q_LOGGING_CATEGORY(keysLog, "com.orvalent.stratavue.keys")

struct Outcome {
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString password;
};

// Runs the job and waits for it, at most `wait`. A job that does not answer in time is
// left to finish (and delete itself) on its own; its answer is then ignored.
Outcome run(QKeychain::Job* job, std::chrono::milliseconds wait)
{
    auto outcome = std::make_shared<Outcome>();
    QEventLoop loop;
    QPointer<QEventLoop> loopGuard(&loop);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [outcome, loopGuard](QKeychain::Job* done) {
        outcome->finished = true;
        outcome->error = done->error();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done)) {
            outcome->password = read->textData();
        }
        if (loopGuard) {
            loopGuard->quit();
        }
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    job->start();
    if (!outcome->finished) {
        timer.start(wait);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!outcome->finished) {
        qCWarning(keysLog) << "The keyring does not answer: operation abandoned";
        return Outcome{};
    }
    return *outcome;
}

} // namespace

SecretServiceKeyStore::SecretServiceKeyStore(QString service, std::chrono::milliseconds wait)
    : service_(std::move(service)), wait_(wait)
{}

QString SecretServiceKeyStore::apiKey(const QUuid& connection)
{
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(uuidText(connection));
    const Outcome outcome = run(job, wait_);
    return outcome.error == QKeychain::NoError ? outcome.password : QString();
}

bool SecretServiceKeyStore::setAPIKey(const QString& key, const QUuid& connection)
{
    if (key.isEmpty()) {
        return removeAPIKey(connection);
    }
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(uuidText(connection));
    job->setTextData(key);
    const Outcome outcome = run(job, wait_);
    if (outcome.error != QKeychain::NoError) {
        qCWarning(keysLog) << "API key not stored in the keyring, error" << outcome.error;
        return false;
    }
    return true;
}

bool SecretServiceKeyStore::removeAPIKey(const QUuid& connection)
{
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(uuidText(connection));
    const Outcome outcome = run(job, wait_);
    return outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound;
}

} // namespace stratavue
