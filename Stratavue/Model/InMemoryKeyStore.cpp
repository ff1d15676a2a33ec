#include "Stratavue/Model/InMemoryKeyStore.h"

namespace stratavue {

QString InMemoryKeyStore::apiKey(const QUuid& connection) { return items_.value(connection); }

bool InMemoryKeyStore::setAPIKey(const QString& key, const QUuid& connection)
{
    if (refusesChanges_) {
        return false;
    }
    if (key.isEmpty()) {
        items_.remove(connection);
    } else {
        items_.insert(connection, key);
    }
    return true;
}

bool InMemoryKeyStore::removeAPIKey(const QUuid& connection)
{
    if (refusesChanges_) {
        return false;
    }
    items_.remove(connection);
    return true;
}

} // namespace stratavue
