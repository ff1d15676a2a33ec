#pragma once

#include "GcodeLive/PrinterKeyStore.h"

#include <QHash>

#include <chrono>
#include <memory>

namespace stratavue {

// API keys in the desktop's credential store (the Secret Service), one item per connection id
// under one service name. There is never a plain-text fallback. Every operation is a job of the
// keychain library that runs without holding the calling thread; the library carries them out one
// at a time, in order. An operation that gets no answer within `wait` is answered as failed (a
// read as unavailable); a key the service still stores after that is removed again, unless a later
// change of the same item was asked meanwhile, so that the key kept is the one the caller was told
// of. Needs a QCoreApplication.
class SecretServiceKeyStore final : public PrinterKeyStore {
public:
    static constexpr std::chrono::milliseconds defaultWait{20000};

    explicit SecretServiceKeyStore(QString service = QStringLiteral("com.orvalent.stratavue.printers"),
                                   std::chrono::milliseconds wait = defaultWait);

    void readAPIKey(const QUuid& connection, KeyRead done) override;
    void setAPIKey(const QString& key, const QUuid& connection, ChangeDone done = {}) override;
    void removeAPIKey(const QUuid& connection, ChangeDone done = {}) override;

private:
    // Counts the changes asked per item: a late answer undoes its change only while it is the last.
    using ChangeCounts = QHash<QUuid, quint64>;
    quint64 countChange(const QUuid& connection) { return ++(*changes_)[connection]; }

    QString service_;
    std::chrono::milliseconds wait_;
    // Shared with the jobs, which may answer after the store is gone.
    std::shared_ptr<ChangeCounts> changes_ = std::make_shared<ChangeCounts>();
};

} // namespace stratavue
