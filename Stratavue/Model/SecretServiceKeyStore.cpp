#include "Stratavue/Model/SecretServiceKeyStore.h"

#include "GcodeLive/PrinterConnection.h"

#include <QHash>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>

namespace stratavue {

namespace {

Q_LOGGING_CATEGORY(keysLog, "com.orvalent.stratavue.keys")

// The pauses before a change the keyring did not take is asked of it again: from the first to the
// longest, doubling. A keyring that is not there answers at once, one that hangs at the bus's own
// time limit, 25 s.
constexpr std::chrono::milliseconds firstRetryPause{2000};
constexpr std::chrono::milliseconds longestRetryPause{60000};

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
    bool toldHeldForSession = false; // answered as held for this session only
    bool retry = false;              // asked again by the store itself, after a change held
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

// The operations of each item, one after the other, and the keys held for the session until the
// keyring takes them. Kept alive by the jobs it waits for.
class SecretServiceKeyStore::Items : public std::enable_shared_from_this<Items> {
public:
    Items(QString service, std::chrono::milliseconds wait, SecretServiceKeyStore& owner)
        : service_(std::move(service)), wait_(wait), owner_(&owner)
    {}

    void ask(const QUuid& connection, std::shared_ptr<Operation> operation);
    // What the item is to hold for the session, while the keyring has not taken it.
    std::optional<Held> heldForSession(const QUuid& connection) const;
    void holdForSession(const QUuid& connection, const Held& key) { session_.insert(connection, key); }
    void answerSoon(std::function<void()> answer) { QTimer::singleShot(0, &timers_, std::move(answer)); }

private:
    void expire(Operation& operation);
    static void answerRead(Operation& operation, const LookUp& read);
    static void answerChange(Operation& operation, bool made);
    void runNext(const QUuid& connection);
    void settle(const QUuid& connection);
    void read(const QUuid& connection, const std::shared_ptr<Operation>& operation);
    void change(const QUuid& connection, const std::shared_ptr<Operation>& operation, const LookUp& before);
    void changed(const QUuid& connection, const std::shared_ptr<Operation>& operation, bool made);
    void retryLater(const QUuid& connection);

    QString service_;
    std::chrono::milliseconds wait_;
    QPointer<SecretServiceKeyStore> owner_;
    QHash<QUuid, std::deque<std::shared_ptr<Operation>>> queues_;
    QSet<QUuid> busy_;
    // The latest change of each item that the keyring has not said it made; reads give it.
    QHash<QUuid, Held> session_;
    // The pause before each item's next retry, and the items whose retry is due.
    QHash<QUuid, std::chrono::milliseconds> retryPauses_;
    QSet<QUuid> retryDue_;
    // The deadlines, pauses and answers, which go with the items.
    QObject timers_;
};

std::optional<Held> SecretServiceKeyStore::Items::heldForSession(const QUuid& connection) const
{
    const auto held = session_.find(connection);
    return held == session_.end() ? std::nullopt : std::optional<Held>(*held);
}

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
    if (operation.isChange) {
        // The keyring may be asking its user for a password: the change goes on, held meanwhile.
        qCWarning(keysLog) << "The keyring does not answer: the API key is held for the session until it does";
        answerChange(operation, false);
    } else {
        qCWarning(keysLog) << "The keyring does not answer: read abandoned";
        answerRead(operation, LookUp{});
    }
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
    if (std::exchange(operation.answered, true))
        return;
    operation.toldHeldForSession = !made;
    if (operation.changeDone)
        std::exchange(operation.changeDone, {})(made);
}

void SecretServiceKeyStore::Items::runNext(const QUuid& connection)
{
    const auto queue = queues_.find(connection);
    if (queue == queues_.end() || queue->empty()) {
        if (queue != queues_.end())
            queues_.erase(queue);
        busy_.remove(connection);
        return;
    }
    std::shared_ptr<Operation> operation = std::move(queue->front());
    queue->pop_front();
    busy_.insert(connection);
    if (operation->isChange) {
        lookUp(service_, connection, [self = shared_from_this(), connection, operation](const LookUp& before) {
            self->change(connection, operation, before);
        });
    } else {
        read(connection, operation);
    }
}

void SecretServiceKeyStore::Items::settle(const QUuid& connection)
{
    busy_.remove(connection);
    runNext(connection);
}

void SecretServiceKeyStore::Items::read(const QUuid& connection, const std::shared_ptr<Operation>& operation)
{
    lookUp(service_, connection, [self = shared_from_this(), connection, operation](const LookUp& result) {
        // A change asked meanwhile is what the item holds for the session.
        if (const auto held = self->heldForSession(connection))
            answerRead(*operation, LookUp{true, *held});
        else
            answerRead(*operation, result);
        self->settle(connection);
    });
}

void SecretServiceKeyStore::Items::change(const QUuid& connection, const std::shared_ptr<Operation>& operation,
                                          const LookUp& before)
{
    // Only the latest change of an item is carried out: an older one is over as the newer one is.
    const auto latest = heldForSession(connection);
    if (!latest || *latest != operation->target) {
        answerChange(*operation, !latest);
        settle(connection);
        return;
    }
    if (!before.answered) {
        changed(connection, operation, false);
        return;
    }
    if (before.key == operation->target) {
        changed(connection, operation, true);
        return;
    }
    put(service_, connection, operation->target,
        [self = shared_from_this(), connection, operation](bool made) { self->changed(connection, operation, made); });
}

void SecretServiceKeyStore::Items::changed(const QUuid& connection, const std::shared_ptr<Operation>& operation,
                                           bool made)
{
    const auto latest = heldForSession(connection);
    const bool current = latest && *latest == operation->target;
    if (made && current) {
        session_.remove(connection);
        retryPauses_.remove(connection);
        const bool wasHeld = operation->retry || (operation->answered && operation->toldHeldForSession);
        answerChange(*operation, true);
        if (wasHeld && owner_)
            emit owner_->apiKeyStored(connection);
    } else {
        answerChange(*operation, made);
        // Not there, refused, or no answer before the bus gave up (which the keyring may still
        // carry out): asked again later, the latest change only, until the keyring takes it.
        if (current)
            retryLater(connection);
    }
    settle(connection);
}

void SecretServiceKeyStore::Items::retryLater(const QUuid& connection)
{
    if (retryDue_.contains(connection))
        return;
    const std::chrono::milliseconds pause = retryPauses_.value(connection, firstRetryPause);
    retryPauses_.insert(connection, std::min(pause * 2, longestRetryPause));
    retryDue_.insert(connection);
    // The keys held go with the store: once it is gone, nothing is asked again.
    QTimer::singleShot(pause, &timers_, [weak = weak_from_this(), connection] {
        const auto self = weak.lock();
        if (!self || !self->owner_)
            return;
        self->retryDue_.remove(connection);
        const auto latest = self->heldForSession(connection);
        if (!latest)
            return;
        auto operation = std::make_shared<Operation>();
        operation->isChange = true;
        operation->retry = true;
        operation->target = *latest;
        self->ask(connection, std::move(operation));
    });
}

SecretServiceKeyStore::SecretServiceKeyStore(QString service, std::chrono::milliseconds wait)
    : items_(std::make_shared<Items>(std::move(service), wait, *this))
{}

SecretServiceKeyStore::~SecretServiceKeyStore() = default;

void SecretServiceKeyStore::readAPIKey(const QUuid& connection, KeyRead done)
{
    // A key held for the session is the key: the keyring is not asked.
    if (const auto held = items_->heldForSession(connection)) {
        items_->answerSoon([done = std::move(done), key = held->value_or(QString())] {
            if (done)
                done(key, ReadOutcome::answered);
        });
        return;
    }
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
    items_->holdForSession(connection, operation->target);
    items_->ask(connection, std::move(operation));
    emit apiKeyChanged(connection);
}

void SecretServiceKeyStore::removeAPIKey(const QUuid& connection, ChangeDone done)
{
    setAPIKey(QString(), connection, std::move(done));
}

} // namespace stratavue
