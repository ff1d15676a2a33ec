#pragma once

#include "GcodeLive/PrinterKeyStore.h"

#include <QHash>

namespace stratavue {

// A key store that keeps its items in memory for the life of the object; it can be
// told to refuse every change, like a credential service that is not there.
class InMemoryKeyStore final : public PrinterKeyStore {
public:
    QString apiKey(const QUuid& connection) override;
    bool setAPIKey(const QString& key, const QUuid& connection) override;
    bool removeAPIKey(const QUuid& connection) override;

    void setRefusesChanges(bool refuses) { refusesChanges_ = refuses; }
    const QHash<QUuid, QString>& items() const { return items_; }

private:
    QHash<QUuid, QString> items_;
    bool refusesChanges_ = false;
};

} // namespace stratavue
