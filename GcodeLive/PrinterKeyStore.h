#pragma once

#include <QString>
#include <QUuid>

namespace stratavue {

// Where the printers' API keys are kept, one item per connection id. Keys never go
// anywhere else. Main thread only.
class PrinterKeyStore {
public:
    virtual ~PrinterKeyStore() = default;

    // The stored key, or an empty text when there is none or the store cannot be read.
    virtual QString apiKey(const QUuid& connection) = 0;
    // Stores the key, replacing any other; an empty key removes the item. False when
    // the store did not accept the change.
    virtual bool setAPIKey(const QString& key, const QUuid& connection) = 0;
    // Removes the item when there is one. False when the store did not answer.
    virtual bool removeAPIKey(const QUuid& connection) = 0;
};

} // namespace stratavue
