#pragma once

#include "GcodeLive/PrinterKeyStore.h"

#include <chrono>

namespace stratavue {

// API keys in the desktop's credential store (the Secret Service), one item per
// connection id under one service name. There is never a plain-text fallback: when no
// service answers within the wait, a read gives no key and a change reports failure.
// Each call blocks the calling (main) thread for at most `wait`; it needs a
// QCoreApplication.
class SecretServiceKeyStore final : public PrinterKeyStore {
public:
    static constexpr std::chrono::milliseconds defaultWait{20000};

    explicit SecretServiceKeyStore(QString service = QStringLiteral("com.orvalent.stratavue.printers"),
                                   std::chrono::milliseconds wait = defaultWait);

    QString apiKey(const QUuid& connection) override;
    bool setAPIKey(const QString& key, const QUuid& connection) override;
    bool removeAPIKey(const QUuid& connection) override;

private:
    QString service_;
    std::chrono::milliseconds wait_;
};

} // namespace stratavue
