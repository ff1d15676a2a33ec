#pragma once

#include "GcodeLive/PrinterKeyStore.h"

#include <chrono>
#include <memory>

namespace stratavue {

// API keys in the desktop's credential store (the Secret Service), one item per connection id
// under one service name. There is never a plain-text fallback. Every operation is carried out by
// jobs of the keychain library that run without holding the calling thread; the operations of one
// item run one after the other, each once the one before has settled.
//
// An operation that gets no answer within `wait` is answered as failed (a read as unavailable).
// The keyring may still carry a change out after that, or after an error that leaves its outcome
// unknown (the bus's own time limit), so a change reads the item first, and whenever the caller
// was told the change was not made, the item is read back once the keyring answers and the key it
// held before is put back: the keyring ends holding what the caller was told. A change whose
// answer was given as failed before its turn came is not made at all. Needs a QCoreApplication.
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
