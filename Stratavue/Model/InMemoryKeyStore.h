#pragma once

#include "GcodeLive/PrinterKeyStore.h"

#include <QHash>

#include <optional>

namespace stratavue {

// A key store that keeps its items in memory for the life of the object, standing for a keyring.
// A change takes effect at once and is answered later, like any store's. It can be told to refuse
// every change, like a credential service that is not there: a refused change is then held for
// the session, read back as any key, and goes to the items once changes are taken again. It can
// also be told to hold back its answers, like one that never answers.
class InMemoryKeyStore final : public PrinterKeyStore {
public:
    void readAPIKey(const QUuid& connection, KeyRead done) override;
    void setAPIKey(const QString& key, const QUuid& connection, ChangeDone done = {}) override;
    void removeAPIKey(const QUuid& connection, ChangeDone done = {}) override;

    // The key the items hold now (what a keyring would), without waiting for an answer.
    QString apiKey(const QUuid& connection) const { return items_.value(connection); }
    const QHash<QUuid, QString>& items() const { return items_; }
    // The key held for the session only, none when there is no change the items refused.
    std::optional<QString> sessionKey(const QUuid& connection) const;

    // Taking changes again stores the ones held for the session, each told by apiKeyStored.
    void setRefusesChanges(bool refuses);
    // While set, no operation is answered (changes still take effect); answers held back are
    // dropped.
    void setSilent(bool silent) { silent_ = silent; }

private:
    void answerLater(std::function<void()> answer) const;
    void store(const QUuid& connection, const QString& key);

    QHash<QUuid, QString> items_;
    QHash<QUuid, QString> session_; // refused changes; an empty key is a removal
    bool refusesChanges_ = false;
    bool silent_ = false;
};

} // namespace stratavue
