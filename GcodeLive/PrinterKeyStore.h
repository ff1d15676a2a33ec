#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>

namespace stratavue {

// Where the printers' API keys are kept, one item per connection id: in the desktop's keyring,
// and for this session in memory while the keyring has not taken them. Keys never go anywhere
// else.
//
// The store may have to ask a service that is slow, locked, prompting its user or not there at
// all, so nothing here waits: each operation answers exactly once, later, from the GUI thread's
// event loop (never from within the call), and changes for one store are carried out in the order
// they were asked. A key the user gave is never lost to a keyring that does not take it: from the
// change on, reads give the new key for the rest of the session, and the store goes on until the
// keyring holds it. A caller that may be gone by then guards its answer itself. GUI thread only.
class PrinterKeyStore : public QObject {
    Q_OBJECT
public:
    // Whether the store could be read: a store that did not answer (in time) cannot say whether it
    // holds a key, which is not the same as holding none.
    enum class ReadOutcome { answered, unavailable };
    // The key, or an empty text when there is none or the store could not be read.
    using KeyRead = std::function<void(const QString& key, ReadOutcome outcome)>;
    // True when the keyring holds the change. False when it is held for this session only, the
    // keyring having refused it or not answered in time: apiKeyStored tells when it got there.
    using ChangeDone = std::function<void(bool inKeyring)>;

    ~PrinterKeyStore() override = default;

    virtual void readAPIKey(const QUuid& connection, KeyRead done) = 0;
    // Stores the key, replacing any other; an empty key removes the item. Tells apiKeyChanged
    // before it returns.
    virtual void setAPIKey(const QString& key, const QUuid& connection, ChangeDone done = {}) = 0;
    // Removes the item when there is one; removing what is not there is done.
    virtual void removeAPIKey(const QUuid& connection, ChangeDone done = {}) = 0;

signals:
    // A change of the connection's key was asked: reads from now on give the new key.
    void apiKeyChanged(const QUuid& connection);
    // A change answered as held for this session only is now in the keyring.
    void apiKeyStored(const QUuid& connection);

protected:
    PrinterKeyStore() = default;
};

} // namespace stratavue
