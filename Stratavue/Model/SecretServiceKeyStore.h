#pragma once

#include "GcodeLive/PrinterKeyStore.h"

#include <chrono>

namespace stratavue {

// API keys in the desktop's credential store (the Secret Service), one item per connection id
// under one service name. There is never a plain-text fallback. Every operation is a job of the
// keychain library that runs without holding the calling thread; the library carries them out one
// at a time, in order. An operation that gets no answer within `wait` is answered as failed (a
// read as no key); a late answer is ignored. Needs a QCoreApplication.
class SecretServiceKeyStore final : public PrinterKeyStore {
public:
    static constexpr std::chrono::milliseconds defaultWait{20000};

    explicit SecretServiceKeyStore(QString service = QStringLiteral("com.orvalent.stratavue.printers"),
                                   std::chrono::milliseconds wait = defaultWait);

    void readAPIKey(const QUuid& connection, KeyRead done) override;
    void setAPIKey(const QString& key, const QUuid& connection, ChangeDone done = {}) override;
    void removeAPIKey(const QUuid& connection, ChangeDone done = {}) override;

private:
    QString service_;
    std::chrono::milliseconds wait_;
};

} // namespace stratavue
