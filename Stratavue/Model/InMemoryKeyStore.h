#pragma once

#include "GcodeLive/PrinterKeyStore.h"

#include <QHash>

namespace stratavue {

// A key store that keeps its items in memory for the life of the object. A change takes effect
// at once and is answered later, like any store's. It can be told to refuse every change, like a
// credential service that is not there, or to hold back its answers, like one that never answers.
class InMemoryKeyStore final : public PrinterKeyStore {
public:
    void readAPIKey(const QUuid& connection, KeyRead done) override;
    void setAPIKey(const QString& key, const QUuid& connection, ChangeDone done = {}) override;
    void removeAPIKey(const QUuid& connection, ChangeDone done = {}) override;

    // The key held now, without waiting for an answer.
    QString apiKey(const QUuid& connection) const { return items_.value(connection); }
    const QHash<QUuid, QString>& items() const { return items_; }

    void setRefusesChanges(bool refuses) { refusesChanges_ = refuses; }
    // While set, no operation is answered (changes still take effect); answers held back are
    // dropped.
    void setSilent(bool silent) { silent_ = silent; }

private:
    void answerLater(std::function<void()> answer) const;

    QHash<QUuid, QString> items_;
    bool refusesChanges_ = false;
    bool silent_ = false;
};

} // namespace stratavue
