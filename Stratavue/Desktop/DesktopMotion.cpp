/*
 * Asks the desktop whether it wants less motion and gives one answer through the answered signal.
 * start() goes down a chain: KDE's configuration files, then the settings portal, one question
 * after another, then the gsettings program; the first source that yields a value ends it. The
 * parsing functions turn a source's raw reply into an optional, empty when it told nothing usable.
 * The answer can come before start() returns, so connect to the signal first; the portal and
 * gsettings steps need a running event loop.
 */
#include "Stratavue/Desktop/DesktopMotion.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTimer>

#include <array>

namespace stratavue {

namespace {

Q_LOGGING_CATEGORY(motionLog, "com.orvalent.stratavue.motion", QtWarningMsg)

struct PortalQuestion {
    const char* nameSpace;
    const char* key;
};

// The portal's own preference first; GNOME's backend also serves its interface settings.
constexpr std::array<PortalQuestion, 2> portalQuestions{{
    {"org.freedesktop.appearance", "reduced-motion"},
    {"org.gnome.desktop.interface", "enable-animations"},
}};

// A kdeglobals file holds at most a few kilobytes; anything larger is not one.
constexpr qint64 largestKdeGlobals = 1 << 20;

// The portal's reply can come wrapped in more than one variant. A bare value passes as it is, and
// anything deeper than four layers stays wrapped and fails the checks in fromPortal().
QVariant unwrapped(QVariant value)
{
    for (int depth = 0; depth < 4 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

DesktopMotion::Sources DesktopMotion::Sources::fromEnvironment()
{
    Sources sources;
    sources.bus = QDBusConnection::sessionBus();
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    sources.desktops = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(u':', Qt::SkipEmptyParts);
    // The user's own folder comes first in this list, ahead of the system-wide ones, and start()
    // stops at the first file with a value.
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        sources.kdeGlobals.push_back(QDir(folder).filePath(QStringLiteral("kdeglobals")));
    sources.gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    return sources;
}

DesktopMotion::DesktopMotion(Sources sources, QObject* parent) : QObject(parent), sources_(std::move(sources)) {}

DesktopMotion::~DesktopMotion()
{
    if (process_ != nullptr && process_->state() != QProcess::NotRunning) {
        // Its end is no answer: nothing is told from a half-destroyed object.
        process_->disconnect(this);
        // kill() does not wait for the end; the next line gives it up to 100 ms to happen before
        // the QProcess is destroyed.
        process_->kill();
        process_->waitForFinished(100);
    }
}

void DesktopMotion::start()
{
    if (started_)
        return;
    started_ = true;
    // A file of the user's configuration: read at once, as KDE's own programs do.
    if (sources_.desktops.contains(QStringLiteral("KDE"), Qt::CaseInsensitive)) {
        for (const QString& path : sources_.kdeGlobals) {
            QFile file(path);
            if (file.size() > largestKdeGlobals || !file.open(QIODevice::ReadOnly))
                continue;
            if (const std::optional<bool> reduces = fromKdeGlobals(file.readAll()))
                return finish(reduces);
        }
    }
    // Reached on KDE too, when no file sets a usable factor.
    askPortal(0);
}

// The index is the step of the chain: a reply without a value asks the next question, and running
// past the last one, like having no bus, leads to gsettings.
void DesktopMotion::askPortal(std::size_t question)
{
    if (question >= portalQuestions.size() || !sources_.bus.isConnected())
        return runGsettings();
    const PortalQuestion& asked = portalQuestions[question];
    QDBusMessage read = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    read << QString::fromLatin1(asked.nameSpace) << QString::fromLatin1(asked.key);
    // Each question has the full timeout to itself, and gsettings another, so a silent desktop can
    // take three of them in a row.
    auto* watcher =
        new QDBusPendingCallWatcher(sources_.bus.asyncCall(read, static_cast<int>(sources_.timeout.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, question](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        const PortalQuestion& answeredQuestion = portalQuestions[question];
        std::optional<bool> reduces;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            reduces = fromPortal(QString::fromLatin1(answeredQuestion.nameSpace),
                                 QString::fromLatin1(answeredQuestion.key), reply.arguments().constFirst());
        else
            qCDebug(motionLog) << "the settings portal gave no" << answeredQuestion.key << reply.errorMessage();
        // False is an answer as well: preference 0 ends the search here, and the GNOME key is not
        // asked.
        if (reduces)
            return finish(reduces);
        askPortal(question + 1);
    });
}

bool DesktopMotion::isGnomeLike() const
{
    for (const QString& desktop : sources_.desktops) {
        for (const char* name : {"GNOME", "Unity", "Budgie", "Pantheon", "X-Cinnamon", "MATE"}) {
            if (desktop.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

void DesktopMotion::runGsettings()
{
    if (sources_.gsettings.isEmpty() || !isGnomeLike())
        return finish(std::nullopt);
    process_ = new QProcess(this);
    process_->setProgram(sources_.gsettings);
    process_->setArguments(
        {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations")});
    process_->setStandardInputFile(QProcess::nullDevice());
    processLimit_ = new QTimer(this);
    processLimit_->setSingleShot(true);
    connect(processLimit_, &QTimer::timeout, this, [this] {
        qCDebug(motionLog) << "gsettings did not answer in time";
        // The kill brings about finished with a crash exit, and that handler gives the empty
        // answer.
        process_->kill();
    });
    connect(process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        processLimit_->stop();
        const bool ran = status == QProcess::NormalExit && code == 0;
        finish(ran ? fromGsettingsOutput(process_->readAllStandardOutput()) : std::nullopt);
    });
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A program that never started emits no finished, so it is answered here; a crash is
        // followed by finished and left to it.
        if (error == QProcess::FailedToStart) {
            processLimit_->stop();
            finish(std::nullopt);
        }
    });
    // Started before the process, as a failed start may be reported from within its start() and
    // has to find the timer running to stop it.
    processLimit_->start(sources_.timeout);
    process_->start();
}

void DesktopMotion::finish(std::optional<bool> reduces)
{
    // The first result wins; later ones are ignored, so the signal goes out once.
    if (answered_)
        return;
    answered_ = true;
    reduces_ = reduces.value_or(false);
    qCDebug(motionLog) << "reduce motion:" << reduces_ << (reduces ? "(the desktop's)" : "(no answer)");
    emit answered(reduces_);
}

std::optional<bool> DesktopMotion::fromKdeGlobals(QByteArrayView contents)
{
    bool inKdeGroup = false;
    std::optional<bool> found;
    for (QByteArrayView line : QByteArray(contents.data(), contents.size()).split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            inKdeGroup = line == "[KDE]";
            continue;
        }
        if (!inKdeGroup || !line.startsWith("AnimationDurationFactor"))
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0 || line.first(equals).trimmed() != "AnimationDurationFactor")
            continue;
        bool ok = false;
        const double factor = line.sliced(equals + 1).trimmed().toDouble(&ok);
        // Only a factor of 0 reduces motion, so 0.5 gives false. Negative or unreadable values are
        // ignored, and a later line overrides an earlier one.
        if (ok && factor >= 0.0)
            found = factor == 0.0;
    }
    return found;
}

std::optional<bool> DesktopMotion::fromGsettingsOutput(QByteArrayView output)
{
    // The setting says whether animations are on, so the sense is turned round.
    const QByteArrayView value = output.trimmed();
    if (value == "false")
        return true;
    if (value == "true")
        return false;
    return std::nullopt;
}

std::optional<bool> DesktopMotion::fromPortal(const QString& nameSpace, const QString& key, const QVariant& value)
{
    const QVariant plain = unwrapped(value);
    if (nameSpace == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("reduced-motion")) {
        // 0: no preference, 1: reduced motion.
        bool ok = false;
        const uint preference = plain.toUInt(&ok);
        // A value above 1 counts as no answer, so askPortal() goes on to the next question.
        if (!ok || preference > 1)
            return std::nullopt;
        return preference == 1;
    }
    if (nameSpace == QLatin1String("org.gnome.desktop.interface") && key == QLatin1String("enable-animations")) {
        // No conversion here: an integer 0 would pass toBool() as false and be told as reduced
        // motion.
        if (plain.metaType() != QMetaType::fromType<bool>())
            return std::nullopt;
        return !plain.toBool();
    }
    return std::nullopt;
}

} // namespace stratavue
