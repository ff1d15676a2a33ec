#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace stratavue {

// Keeps the machine from going to sleep while it exists, as long work the user started (an export,
// a followed print) must not be suspended half-way: an "idle:sleep" inhibitor lock of the login
// manager. Where no login manager answers (a container, another system) it holds nothing and the
// work goes on regardless. GUI thread only.
class SystemActivity : public QObject {
    Q_OBJECT
public:
    // Asks for the lock without waiting for the answer; `reason` is shown by the system's tools.
    explicit SystemActivity(const QString& reason, QObject* parent = nullptr);
    // Releases the lock, or drops it on arrival when it is still being granted.
    ~SystemActivity() override;

private:
    struct Lock;
    std::shared_ptr<Lock> lock_;
};

} // namespace stratavue
