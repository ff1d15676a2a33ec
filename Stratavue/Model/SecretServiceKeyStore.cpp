#include "Stratavue/Model/SecretServiceKeyStore.h"

#include "GcodeLive/PrinterConnection.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <deque>
#include <optional>
#include <utility>

namespace stratavue {

namespace {

Q_LOGGING_CATEGORY(keysLog, "com.orvalent.stratavue.keys")

// How many times an item told of a change not made is read back (and put right) before it is
// given up on. A keyring that hangs answers each read at the bus's own time limit, 25 s.
constexpr int settleAttempts = 8;
// The pause before an item that could not be read is read again.
constexpr std::chrono::milliseconds retryPause{2000};

// What an item holds: a key, or none when there is no item.
using Held = std::optional<QString>;

// What a look-up of an item gave.
struct LookUp {
    bool answered = false; // the keyring said what it holds, a key or no item
    Held key;
};

// One operation asked of the store, answered once.
struct Operation {
    bool isChange = false;
    Held target; // what the item is to hold after a change
    PrinterKeyStore::KeyRead readDone;
    PrinterKeyStore::ChangeDone changeDone;
    bool listened = false; // someone is waiting for the answer
    bool answered = false;
};

void prepare(QKeychain::Job* job, const QUuid& connection)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(uuidText(connection));
}

// Reads the item; `done` hears what the keyring said, once its job ends (the bus gives up on a
// keyring that does not answer, so every job ends).
void lookUp(const QString& service, const QUuid& connection, std::function<void(const LookUp&)> done)
{
    auto* job = new QKeychain::ReadPasswordJob(service);
    prepare(job, connection);
    QObject::connect(job, &QKeychain::Job::finished, job, [done = std::move(done)](QKeychain::Job* finished) {
        const auto* read = static_cast<const QKeychain::ReadPasswordJob*>(finished);
        LookUp result;
        // No item is an answer; no service, a locked one or no answer at all is not.
        result.answered = read->error() == QKeychain::NoError || read->error() == QKeychain::EntryNotFound;
        if (read->error() == QKeychain::NoError)
            result.key = read->textData();
        if (!result.answered)
            qCWarning(keysLog) << "API key not read from the keyring, error" << read->error();
        done(result);
    });
    job->start();
}

// Makes the item hold `key`, or removes it for none; `done` hears whether the keyring said it did.
void put(const QString& service, const QUuid& connection, const Held& key, std::function<void(bool)> done)
{
    QKeychain::Job* job = nullptr;
    if (key) {
        auto* write = new QKeychain::WritePasswordJob(service);
        write->setTextData(*key);
        job = write;
    } else {
        job = new QKeychain::DeletePasswordJob(service);
    }
    prepare(job, connection);
    const bool removing = !key;
    QObject::connect(job, &QKeychain::Job::finished, job, [done = std::move(done), removing](QKeychain::Job* finished) {
        const bool made =
            finished->error() == QKeychain::NoError || (removing && finished->error() == QKeychain::EntryNotFound);
        if (!made)
            qCWarning(keysLog) << "API key not changed in the keyring, error" << finished->error();
        done(made);
    });
    qCDebug(keysLog) << (removing ? "removing an API key" : "storing an API key");
    job->start();
}

} // namespace

// The operations of each item, one after the other. Kept alive by the jobs it waits for.
class SecretServiceKeyStore::Items : public std::enable_shared_from_this<Items> {
public:
    Items(QString service, std::chrono::milliseconds wait) : service_(std::move(service)), wait_(wait) {}

    void ask(const QUuid& connection, std::shared_ptr<Operation> operation);

private:
    void expire(Operation& operation);
    static void answerRead(Operation& operation, const LookUp& read);
    static void answerChange(Operation& operation, bool made);
    void runNext(const QUuid& connection);
    void settle(const QUuid& connection);
    void read(const QUuid& connection, const std::shared_ptr<Operation>& operation);
    void change(const QUuid& connection, const std::shared_ptr<Operation>& operation, const LookUp& before);
    void changed(const QUuid& connection, const std::shared_ptr<Operation>& operation, const Held& before, bool made);
    void putBack(const QUuid& connection, const Held& before, int attempt);

    QString service_;
    std::chrono::milliseconds wait_;
    QHash<QUuid, std::deque<std::shared_ptr<Operation>>> queues_;
    QSet<QUuid> busy_;
    // The deadlines and pauses, which go with the items.
    QObject timers_;
};

void SecretServiceKeyStore::Items::ask(const QUuid& connection, std::shared_ptr<Operation> operation)
{
    if (operation->listened)
        QTimer::singleShot(wait_, &timers_, [this, operation] { expire(*operation); });
    queues_[connection].push_back(std::move(operation));
    if (!busy_.contains(connection))
        runNext(connection);
}

void SecretServiceKeyStore::Items::expire(Operation& operation)
{
    if (operation.answered)
        return;
    qCWarning(keysLog) << "The keyring does not answer: operation abandoned";
    if (operation.isChange)
        answerChange(operation, false);
    else
        answerRead(operation, LookUp{});
}

void SecretServiceKeyStore::Items::answerRead(Operation& operation, const LookUp& read)
{
    if (std::exchange(operation.answered, true) || !operation.readDone)
        return;
    std::exchange(operation.readDone, {})(read.key.value_or(QString()),
                                          read.answered ? ReadOutcome::answered : ReadOutcome::unavailable);
}

void SecretServiceKeyStore::Items::answerChange(Operation& operation, bool made)
{
    if (std::exchange(operation.answered, true) || !operation.changeDone)
        return;
    std::exchange(operation.changeDone, {})(made);
}

void SecretServiceKeyStore::Items::runNext(const QUuid& connection)
{
    const auto queue = queues_.find(connection);
    while (queue != queues_.end() && !queue->empty()) {
        std::shared_ptr<Operation> operation = std::move(queue->front());
        queue->pop_front();
        // Answered as failed before its turn: a change told as not made is not made.
        if (operation->answered && operation->listened)
            continue;
        busy_.insert(connection);
        if (operation->isChange) {
            lookUp(service_, connection, [self = shared_from_this(), connection, operation](const LookUp& before) {
                self->change(connection, operation, before);
            });
        } else {
            read(connection, operation);
        }
        return;
    }
    if (queue != queues_.end())
        queues_.erase(queue);
    busy_.remove(connection);
}

void SecretServiceKeyStore::Items::settle(const QUuid& connection)
{
    busy_.remove(connection);
    runNext(connection);
}

void SecretServiceKeyStore::Items::read(const QUuid& connection, const std::shared_ptr<Operation>& operation)
{
    lookUp(service_, connection, [self = shared_from_this(), connection, operation](const LookUp& result) {
        answerRead(*operation, result);
        self->settle(connection);
    });
}

void SecretServiceKeyStore::Items::change(const QUuid& connection, const std::shared_ptr<Operation>& operation,
                                          const LookUp& before)
{
    if (operation->answered && operation->listened) {
        qCWarning(keysLog) << "The keyring answered after the operation was abandoned: the change is not made";
        settle(connection);
        return;
    }
    // What the item held is what it must hold again if the change is reported as not made: a
    // keyring that cannot say what it holds is not changed.
    if (!before.answered || before.key == operation->target) {
        answerChange(*operation, before.answered);
        settle(connection);
        return;
    }
    put(service_, connection, operation->target,
        [self = shared_from_this(), connection, operation, previous = before.key](bool made) {
            self->changed(connection, operation, previous, made);
        });
}

void SecretServiceKeyStore::Items::changed(const QUuid& connection, const std::shared_ptr<Operation>& operation,
                                           const Held& before, bool made)
{
    if (made && !operation->answered) {
        answerChange(*operation, true);
        settle(connection);
        return;
    }
    // Too late, or an error that leaves unknown what the keyring did (the bus gives up on a call
    // that the keyring may still carry out): the caller hears "not made", and the item is made
    // to hold what it held before.
    answerChange(*operation, false);
    if (!operation->listened) {
        settle(connection);
        return;
    }
    if (made)
        qCWarning(keysLog) << "The keyring made a change after the operation was abandoned: putting back the key";
    putBack(connection, before, 0);
}

void SecretServiceKeyStore::Items::putBack(const QUuid& connection, const Held& before, int attempt)
{
    if (attempt == settleAttempts) {
        qCCritical(keysLog) << "The keyring never said which API key it holds after a change reported as not made";
        settle(connection);
        return;
    }
    lookUp(service_, connection, [self = shared_from_this(), connection, before, attempt](const LookUp& now) {
        if (!now.answered) {
            QTimer::singleShot(retryPause, &self->timers_,
                               [self, connection, before, attempt] { self->putBack(connection, before, attempt + 1); });
        } else if (now.key == before) {
            self->settle(connection);
        } else {
            qCWarning(keysLog)
                << "The keyring does not hold what it held before a change reported as not made: putting that back";
            put(self->service_, connection, before,
                [self, connection, before, attempt](bool) { self->putBack(connection, before, attempt + 1); });
        }
    });
}

SecretServiceKeyStore::SecretServiceKeyStore(QString service, std::chrono::milliseconds wait)
    : items_(std::make_shared<Items>(std::move(service), wait))
{}

SecretServiceKeyStore::~SecretServiceKeyStore() = default;

void SecretServiceKeyStore::readAPIKey(const QUuid& connection, KeyRead done)
{
    auto operation = std::make_shared<Operation>();
    operation->listened = static_cast<bool>(done);
    operation->readDone = std::move(done);
    items_->ask(connection, std::move(operation));
}

void SecretServiceKeyStore::setAPIKey(const QString& key, const QUuid& connection, ChangeDone done)
{
    auto operation = std::make_shared<Operation>();
    operation->isChange = true;
    if (!key.isEmpty())
        operation->target = key;
    operation->listened = static_cast<bool>(done);
    operation->changeDone = std::move(done);
    items_->ask(connection, std::move(operation));
}

void SecretServiceKeyStore::removeAPIKey(const QUuid& connection, ChangeDone done)
{
    setAPIKey(QString(), connection, std::move(done));
}

} // namespace stratavue
