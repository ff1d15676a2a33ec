#include "Stratavue/Model/SecretServiceKeyStore.h"

#include "GcodeLive/PrinterConnection.h"

#include <QLoggingCategory>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>
#include <utility>

namespace stratavue {

namespace {

Q_LOGGING_CATEGORY(keysLog, "com.orvalent.stratavue.keys")

// What a job gives: none when the service did not answer in time.
using JobAnswer = std::function<void(const QKeychain::Job* finished)>;

// Starts the job and answers once: when it finishes, or with none once `wait` has passed. A job
// that does not answer in time is left to finish (and delete itself) on its own; the keychain
// library runs the jobs queued after it once it does, and `late` hears how it ended.
void run(QKeychain::Job* job, std::chrono::milliseconds wait, JobAnswer answer, JobAnswer late = {})
{
    auto pending = std::make_shared<JobAnswer>(std::move(answer));
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [pending, late = std::move(late)](QKeychain::Job* done) {
        if (*pending) {
            std::exchange(*pending, {})(done);
        } else if (late) {
            late(done);
        }
    });
    // The timer goes with the job when the job finishes first.
    QTimer::singleShot(wait, job, [pending] {
        if (*pending) {
            qCWarning(keysLog) << "The keyring does not answer: operation abandoned";
            std::exchange(*pending, {})(nullptr);
        }
    });
    job->start();
}

} // namespace

SecretServiceKeyStore::SecretServiceKeyStore(QString service, std::chrono::milliseconds wait)
    : service_(std::move(service)), wait_(wait)
{}

void SecretServiceKeyStore::readAPIKey(const QUuid& connection, KeyRead done)
{
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(uuidText(connection));
    run(job, wait_, [done = std::move(done)](const QKeychain::Job* finished) {
        const auto* read = qobject_cast<const QKeychain::ReadPasswordJob*>(finished);
        const bool found = read && read->error() == QKeychain::NoError;
        // No item is an answer; no service, a locked one or no answer at all is not.
        const bool answered = read && (found || read->error() == QKeychain::EntryNotFound);
        if (!answered && finished) {
            qCWarning(keysLog) << "API key not read from the keyring, error" << finished->error();
        }
        if (done) {
            done(found ? read->textData() : QString(), answered ? ReadOutcome::answered : ReadOutcome::unavailable);
        }
    });
}

void SecretServiceKeyStore::setAPIKey(const QString& key, const QUuid& connection, ChangeDone done)
{
    if (key.isEmpty()) {
        removeAPIKey(connection, std::move(done));
        return;
    }
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(uuidText(connection));
    job->setTextData(key);
    const quint64 change = countChange(connection);
    // The caller was told the key was not stored: a write that lands after all is undone, or the
    // key would be sent on every poll while the settings say it is not kept.
    auto undoLateWrite = [changes = changes_, service = service_, wait = wait_, connection,
                          change](const QKeychain::Job* finished) {
        if (finished->error() != QKeychain::NoError || changes->value(connection) != change) {
            return;
        }
        qCWarning(keysLog) << "The keyring stored an API key after the operation was abandoned: removing it";
        auto* undo = new QKeychain::DeletePasswordJob(service);
        undo->setKey(uuidText(connection));
        run(undo, wait, {});
    };
    run(
        job, wait_,
        [done = std::move(done)](const QKeychain::Job* finished) {
            const bool stored = finished && finished->error() == QKeychain::NoError;
            if (!stored && finished) {
                qCWarning(keysLog) << "API key not stored in the keyring, error" << finished->error();
            }
            if (done) {
                done(stored);
            }
        },
        std::move(undoLateWrite));
}

void SecretServiceKeyStore::removeAPIKey(const QUuid& connection, ChangeDone done)
{
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(uuidText(connection));
    countChange(connection);
    run(job, wait_, [done = std::move(done)](const QKeychain::Job* finished) {
        const bool removed =
            finished && (finished->error() == QKeychain::NoError || finished->error() == QKeychain::EntryNotFound);
        if (done) {
            done(removed);
        }
    });
}

} // namespace stratavue
