#pragma once

#include <QString>
#include <QUuid>

#include <functional>

namespace stratavue {

// Where the printers' API keys are kept, one item per connection id. Keys never go anywhere else.
//
// The store may have to ask a service that is slow, locked or not answering at all, so nothing
// here waits: each operation answers exactly once, later, from the GUI thread's event loop (never
// from within the call), and changes for one store are carried out in the order they were asked.
// A caller that may be gone by then guards its answer itself. GUI thread only.
class PrinterKeyStore {
public:
    // Whether the store could be read: a store that did not answer (in time) cannot say whether it
    // holds a key, which is not the same as holding none.
    enum class ReadOutcome { answered, unavailable };
    // The stored key, or an empty text when there is none or the store could not be read.
    using KeyRead = std::function<void(const QString& key, ReadOutcome outcome)>;
    // True when the store took the change. False leaves the store holding what it held before
    // the change, even when the store carries the change out after that answer.
    using ChangeDone = std::function<void(bool done)>;

    virtual ~PrinterKeyStore() = default;

    virtual void readAPIKey(const QUuid& connection, KeyRead done) = 0;
    // Stores the key, replacing any other; an empty key removes the item.
    virtual void setAPIKey(const QString& key, const QUuid& connection, ChangeDone done = {}) = 0;
    // Removes the item when there is one; removing what is not there is done.
    virtual void removeAPIKey(const QUuid& connection, ChangeDone done = {}) = 0;
};

} // namespace stratavue
