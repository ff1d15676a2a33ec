/*
 * Keeps keys in two maps: the items, and the session's refused changes, which take precedence when
 * a key is read. Changes are applied and signalled at once, while answers go through the
 * application's event loop. Taking changes again moves the held ones into the items.
 */
#include "Stratavue/Model/InMemoryKeyStore.h"

#include <QCoreApplication>

#include <utility>

namespace stratavue {

void InMemoryKeyStore::answerLater(std::function<void()> answer) const
{
    // Without an event loop there is no later to answer in.
    if (silent_ || !QCoreApplication::instance()) {
        return;
    }
    // The answers passed here capture no pointer to the store, so they can still run after it is
    // gone.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(answer), Qt::QueuedConnection);
}

std::optional<QString> InMemoryKeyStore::sessionKey(const QUuid& connection) const
{
    const auto held = session_.find(connection);
    return held == session_.end() ? std::nullopt : std::optional<QString>(*held);
}

void InMemoryKeyStore::store(const QUuid& connection, const QString& key)
{
    if (key.isEmpty()) {
        items_.remove(connection);
    } else {
        items_.insert(connection, key);
    }
}

void InMemoryKeyStore::readAPIKey(const QUuid& connection, KeyRead done)
{
    // The key is looked up now, so a later change does not alter this answer. A held removal
    // yields an empty key and hides the item.
    answerLater([done = std::move(done), key = sessionKey(connection).value_or(items_.value(connection))] {
        if (done) {
            done(key, ReadOutcome::answered);
        }
    });
}

void InMemoryKeyStore::setAPIKey(const QString& key, const QUuid& connection, ChangeDone done)
{
    if (refusesChanges_) {
        session_.insert(connection, key);
    } else {
        // An accepted change replaces one still held, which would otherwise keep hiding it.
        session_.remove(connection);
        store(connection, key);
    }
    answerLater([done = std::move(done), stored = !refusesChanges_] {
        if (done) {
            done(stored);
        }
    });
    emit apiKeyChanged(connection);
}

void InMemoryKeyStore::removeAPIKey(const QUuid& connection, ChangeDone done)
{
    setAPIKey(QString(), connection, std::move(done));
}

void InMemoryKeyStore::setRefusesChanges(bool refuses)
{
    refusesChanges_ = refuses;
    if (refuses) {
        return;
    }
    // Emptied before the signals, so a slot reading a key already gets it from the items.
    const QHash<QUuid, QString> held = std::exchange(session_, {});
    for (auto each = held.begin(); each != held.end(); ++each) {
        store(each.key(), each.value());
        emit apiKeyStored(each.key());
    }
}

} // namespace stratavue
