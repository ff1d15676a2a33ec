#include "Stratavue/Model/SettingsFileRescue.h"

#include "Stratavue/Model/WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <QSettings>

#include <cerrno>

namespace stratavue {

namespace {

// As the settings store's: the user is told in French, in the window; QT_LOGGING_RULES shows these.
Q_LOGGING_CATEGORY(settingsLog, "com.orvalent.stratavue.settings", QtCriticalMsg)

constexpr int copySlots = 10'000;

// Whether the value part of a line (all after the first '=') leaves a quote open. A comment
// (';') outside quotes ends the line; a backslash escapes the next character.
bool leavesQuoteOpen(const QByteArray& line)
{
    const qsizetype equals = line.indexOf('=');
    if (equals < 0)
        return false;
    bool quoted = false;
    for (qsizetype i = equals + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\') {
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            break;
        }
    }
    return quoted;
}

bool isPlainName(const QByteArray& name)
{
    if (name.isEmpty())
        return false;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-';
        if (!plain)
            return false;
    }
    return true;
}

// For each line of the text (split at '\n'), whether Qt reads it as part of the line before, as
// its reader does: a backslash takes the next character whatever it is (a line end too, with the
// '\r' of a Windows one), a line end inside double quotes does not end the line, and a ';' outside
// them starts a comment that runs to the line's end, backslash or not.
QList<bool> linesJoinedToThePrevious(const QByteArray& ini)
{
    QList<bool> joined(ini.count('\n') + 1, false);
    qsizetype line = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < ini.size(); ++i) {
        const char c = ini[i];
        if (c == '\n') {
            joined[++line] = quoted;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            while (i + 1 < ini.size() && ini[i + 1] != '\n' && ini[i + 1] != '\r')
                ++i;
        } else if (c == '\\' && i + 1 < ini.size()) {
            ++i;
            if (ini[i] == '\r' && i + 1 < ini.size() && ini[i + 1] == '\n')
                ++i;
            if (ini[i] == '\n')
                joined[++line] = true;
        }
    }
    return joined;
}

} // namespace

QStringList SettingsFileRescue::keysNotRead(const QByteArray& ini, const QStringList& keysRead)
{
    const QSet<QString> read(keysRead.begin(), keysRead.end());
    QStringList missed;
    QString prefix;
    bool plainSection = true;
    const QList<QByteArray> lines = ini.split('\n');
    const QList<bool> joined = linesJoinedToThePrevious(ini);
    for (qsizetype number = 0; number < lines.size(); ++number) {
        const QByteArray line = lines[number].trimmed();
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            const QByteArray name = line.mid(1, close - 1).trimmed();
            plainSection = close > 0 && isPlainName(name);
            // Qt keeps the keys of [General] (in any letter case) at the top level.
            prefix = name.compare("general", Qt::CaseInsensitive) == 0 ? QString()
                                                                       : QString::fromLatin1(name) + QLatin1Char('/');
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        const QByteArray key = line.left(equals).trimmed();
        if (!plainSection || equals <= 0 || !isPlainName(key))
            continue;
        const QString full = prefix + QString::fromLatin1(key);
        // A setting on a line Qt joined to the one before was not read from there, even when the
        // same key was read elsewhere: the file's later value would give way to the earlier one.
        if ((!read.contains(full) || joined[number]) && !missed.contains(full))
            missed.append(full);
    }
    return missed;
}

bool SettingsFileRescue::hasUnclosedQuote(const QByteArray& ini)
{
    QByteArray line;
    for (QByteArray piece : ini.split('\n')) {
        if (piece.endsWith('\r'))
            piece.chop(1);
        // A line ending in a backslash goes on on the next one.
        if (piece.endsWith('\\')) {
            piece.chop(1);
            line += piece;
            continue;
        }
        line += piece;
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.startsWith('[') && !trimmed.startsWith(';') && leavesQuoteOpen(trimmed))
            return true;
        line.clear();
    }
    return false;
}

SettingsFileRescue SettingsFileRescue::rescue(const QSettings& store)
{
    const QString path = store.fileName();
    QFile file(path);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {};
    file.close();
    // Qt reads the file at the first look at its keys; only then does status() tell.
    const QStringList keys = store.allKeys();
    const QStringList missed = keysNotRead(bytes, keys);
    if (store.status() == QSettings::NoError && !hasUnclosedQuote(bytes) && missed.isEmpty())
        return {};
    if (!missed.isEmpty())
        qCWarning(settingsLog) << "settings not read as they stand in the file:" << missed;

    SettingsFileRescue result;
    for (int number = 0; number < copySlots; ++number) {
        const QString candidate =
            path + QStringLiteral(".bak") + (number == 0 ? QString() : QLatin1Char('.') + QString::number(number));
        try {
            WholeFile::write(candidate, bytes, WholeFileWriter::Replace::never);
            qCWarning(settingsLog) << "settings file not read cleanly; copied to" << candidate;
            result.outcome = Outcome::copied;
            result.copyPath = candidate;
            return result;
        } catch (const FileWriteError& error) {
            if (error.code() == FileWriteError::Code::alreadyExists)
                continue;
            result.failure = error;
            break;
        }
    }
    if (!result.failure)
        result.failure = FileWriteError::fromSystemError(EEXIST, WholeFile::nativePath(path).string());
    qCWarning(settingsLog) << "settings file not read cleanly, and not copied:" << result.failure->what();
    result.outcome = Outcome::notCopied;
    return result;
}

} // namespace stratavue
