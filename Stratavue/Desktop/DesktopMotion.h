#pragma once

#include <QByteArrayView>
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <optional>
#include <vector>

class QProcess;
class QTimer;

namespace stratavue {

// Whether the desktop asks applications to spare the user animations, asked without ever blocking
// the GUI thread: KDE's animation speed factor (0 is "no animations", read from kdeglobals), then
// the settings portal's reduced-motion preference or GNOME's enable-animations, then GNOME's
// setting through gsettings. Each D-Bus call and the program run asynchronously with a time limit.
// Until an answer arrives, and when none does, motion is on. GUI thread only.
class DesktopMotion final : public QObject {
    Q_OBJECT
public:
    // Where the answer is looked for; tests give their own.
    struct Sources {
        QDBusConnection bus = QDBusConnection(QString()); // the settings portal's; unconnected: not asked
        std::vector<QString> kdeGlobals;                  // kdeglobals files, the one that wins first
        QStringList desktops;                             // the names in XDG_CURRENT_DESKTOP
        QString gsettings;                                // the program; empty: not run
        std::chrono::milliseconds timeout{2000};

        // The session bus, the user's and the system's kdeglobals, the current desktop and
        // gsettings from the PATH.
        static Sources fromEnvironment();
    };

    explicit DesktopMotion(Sources sources = Sources::fromEnvironment(), QObject* parent = nullptr);
    ~DesktopMotion() override;

    // Starts asking; answered() follows once, possibly before this returns (kdeglobals).
    void start();
    bool isAnswered() const { return answered_; }
    // The answer, false (motion) while none has come.
    bool reducesMotion() const { return reduces_; }

    // The readers of each source's answer; none when the source says nothing about motion.
    static std::optional<bool> fromKdeGlobals(QByteArrayView contents);
    static std::optional<bool> fromGsettingsOutput(QByteArrayView output);
    // A value of the portal's Read or ReadOne, however deeply wrapped in variants.
    static std::optional<bool> fromPortal(const QString& nameSpace, const QString& key, const QVariant& value);

signals:
    // The desktop's answer is known (or known to be missing): reducesMotion() holds it.
    void answered(bool reduces);

private:
    void askPortal(std::size_t question);
    void runGsettings();
    void finish(std::optional<bool> reduces);
    bool isGnomeLike() const;

    Sources sources_;
    bool started_ = false;
    bool answered_ = false;
    bool reduces_ = false;
    QProcess* process_ = nullptr;
    QTimer* processLimit_ = nullptr;
};

} // namespace stratavue
