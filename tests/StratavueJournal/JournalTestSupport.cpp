/*
 * Stands between the tests and the desktop: URLs of one scheme are caught in a list, and
 * application entries are looked up in temporary folders. Both redirections start in a
 * constructor, end in the destructor and hold for the whole process, so two objects of a kind
 * shouldn't overlap. A plain function builds journal entries from literals.
 */
#include "JournalTestSupport.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>

namespace stratavue::test {

UrlCatcher::UrlCatcher(const QString& scheme) : scheme_(scheme)
{
    // Qt calls the slot by this name at run time, so renaming open() means changing the string
    // too.
    QDesktopServices::setUrlHandler(scheme_, this, "open");
}

UrlCatcher::~UrlCatcher() { QDesktopServices::unsetUrlHandler(scheme_); }

void UrlCatcher::open(const QUrl& url) { urls.append(url); }

// The former values are read in the initialiser list, before the body overwrites them.
CompanionDesktop::CompanionDesktop() : oldHome_(qgetenv("XDG_DATA_HOME")), oldDirs_(qgetenv("XDG_DATA_DIRS"))
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(home_.path()));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(system_.path()));
    QDir(home_.path()).mkpath(QStringLiteral("applications"));
}

CompanionDesktop::~CompanionDesktop()
{
    const auto restore = [](const char* name, const QByteArray& value) {
        // Null means the variable was not set, so it is removed; setting it to an empty value
        // would leave it defined.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("XDG_DATA_HOME", oldHome_);
    restore("XDG_DATA_DIRS", oldDirs_);
}

QString CompanionDesktop::applicationsFolder() const
{
    return QDir(home_.path()).filePath(QStringLiteral("applications"));
}

void CompanionDesktop::install() const
{
    QFile file(QDir(applicationsFolder()).filePath(QStringLiteral("app.spoolhaven.desktop")));
    if (file.open(QIODevice::WriteOnly))
        file.write("[Desktop Entry]\nType=Application\nName=Spoolhaven\nExec=spoolhaven %u\n"
                   "MimeType=x-scheme-handler/spoolhaven;\n");
}

// The outcome, the failure height and the note keep the defaults of JournalEntry; tests that need
// others set them afterwards.
JournalEntry journalEntry(const char* file, const char* printer, double grams, double seconds, const QDateTime& date)
{
    JournalEntry entry;
    entry.date = date;
    entry.fileName = QString::fromUtf8(file);
    entry.printerName = QString::fromUtf8(printer);
    entry.material = QStringLiteral("PLA");
    entry.grams = grams;
    entry.durationSeconds = seconds;
    return entry;
}

} // namespace stratavue::test
