#pragma once

#include "Stratavue/Model/JournalEntry.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTemporaryDir>
#include <QUrl>

namespace stratavue::test {

// Catches the URLs the desktop is asked to open under one scheme, instead of starting anything.
class UrlCatcher final : public QObject {
    Q_OBJECT

public:
    explicit UrlCatcher(const QString& scheme);
    ~UrlCatcher() override;

    QList<QUrl> urls;

public slots:
    void open(const QUrl& url);

private:
    QString scheme_;
};

// The desktop's application folders moved to a temporary place for the test's life, where the
// companion app can be installed (or not). The former environment comes back at the end.
class CompanionDesktop {
public:
    CompanionDesktop();
    ~CompanionDesktop();
    CompanionDesktop(const CompanionDesktop&) = delete;
    CompanionDesktop& operator=(const CompanionDesktop&) = delete;

    // An application entry that opens the companion's scheme.
    void install() const;
    QString applicationsFolder() const;

private:
    QTemporaryDir home_;
    QTemporaryDir system_;
    QByteArray oldHome_;
    QByteArray oldDirs_;
};

// An entry of the journal as the application records it.
JournalEntry journalEntry(const char* file, const char* printer, double grams, double seconds, const QDateTime& date);

} // namespace stratavue::test
