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
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(answer), Qt::QueuedConnection);
}

void InMemoryKeyStore::readAPIKey(const QUuid& connection, KeyRead done)
{
    answerLater([done = std::move(done), key = items_.value(connection)] {
        if (done) {
            done(key, ReadOutcome::answered);
        }
    });
}

void InMemoryKeyStore::setAPIKey(const QString& key, const QUuid& connection, ChangeDone done)
{
    if (!refusesChanges_) {
        if (key.isEmpty()) {
            items_.remove(connection);
        } else {
            items_.insert(connection, key);
        }
    }
    answerLater([done = std::move(done), stored = !refusesChanges_] {
        if (done) {
            done(stored);
        }
    });
}

void InMemoryKeyStore::removeAPIKey(const QUuid& connection, ChangeDone done)
{
    if (!refusesChanges_) {
        items_.remove(connection);
    }
    answerLater([done = std::move(done), removed = !refusesChanges_] {
        if (done) {
            done(removed);
        }
    });
}

} // namespace stratavue
