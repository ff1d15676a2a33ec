#include "Stratavue/Model/SettingsFileRescue.h"

#include "Stratavue/Model/WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>

#include <cerrno>

namespace stratavue {

namespace {

Q_LOGGING_CATEGORY(settingsLog, "com.orvalent.stratavue.settings")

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

} // namespace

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
    [[maybe_unused]] const QStringList keys = store.allKeys();
    if (store.status() == QSettings::NoError && !hasUnclosedQuote(bytes))
        return {};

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
