#pragma once

#include "GcodeLive/PrinterKeyStore.h"

#include <chrono>
#include <memory>

namespace stratavue {

// API keys in the desktop's credential store (the Secret Service), one item per connection id
// under one service name. There is never a plain-text fallback on disk: a key the keyring has not
// taken is held in this object's memory, for the session, and read back from there. Every
// operation is carried out by jobs of the keychain library that run without holding the calling
// thread; the operations of one item run one after the other, each once the one before has
// settled.
//
// An operation that gets no answer within `wait` is answered as failed: a read as unavailable, a
// change as held for the session. The change itself goes on: a keyring that asks its user for a
// password (a new keyring's first use) carries it out once answered. A change the keyring refuses
// or never answers (no service, the bus's own time limit) is asked again, the latest of its item
// only, after pauses that double up to a minute, until the keyring takes it; apiKeyStored then
// tells it. Needs a QCoreApplication.
class SecretServiceKeyStore final : public PrinterKeyStore {
public:
    static constexpr std::chrono::milliseconds defaultWait{20000};

    explicit SecretServiceKeyStore(QString service = QStringLiteral("com.orvalent.stratavue.printers"),
                                   std::chrono::milliseconds wait = defaultWait);
    ~SecretServiceKeyStore() override;
    SecretServiceKeyStore(const SecretServiceKeyStore&) = delete;
    SecretServiceKeyStore& operator=(const SecretServiceKeyStore&) = delete;

    void readAPIKey(const QUuid& connection, KeyRead done) override;
    void setAPIKey(const QString& key, const QUuid& connection, ChangeDone done = {}) override;
    void removeAPIKey(const QUuid& connection, ChangeDone done = {}) override;

    class Items;

private:
    // Shared with the jobs, which may answer after the store is gone.
    std::shared_ptr<Items> items_;
};

} // namespace stratavue
