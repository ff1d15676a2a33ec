#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <string_view>

namespace stratavue {

// One print recorded in the journal, with its outcome.
struct JournalEntry {
    enum class Outcome { success, failure };

    std::int64_t schemaVersion = 1;
    QUuid id = QUuid::createUuid();
    QDateTime date = QDateTime::currentDateTimeUtc();
    QString fileName;                       // last path component of the printed file
    QString printerName;                    // the preset the print was replayed with
    QString material = QStringLiteral("?"); // the material's label ("PLA", "?")
    double grams = 0;
    double durationSeconds = 0;
    Outcome outcome = Outcome::success;
    std::optional<double> failureHeight; // mm, failures only
    std::optional<QString> causeKind;    // a risk kind's raw text
    QString note;
    // Members of the file's object that this version does not know (a later version's), written
    // back as they were read.
    QJsonObject otherMembers;

    bool operator==(const JournalEntry&) const = default;

    // What reading one object of the file gave.
    struct Reading;

    // The file's object: optional fields only when present; dates in UTC to the second.
    QJsonObject toJson() const;
    // Each field read on its own. A missing or null one takes its default; a number written as
    // text, or an outcome in other letter case, is read as what it says; any other value that
    // cannot be read takes its default and makes the reading not understood (an outcome that
    // cannot be read also marks the reading outcomeUnreadable).
    static Reading read(const QJsonObject& object);
    // Whether the object holds what makes an entry: a file name or an outcome.
    static bool makesAnEntry(const QJsonObject& object);
};

struct JournalEntry::Reading {
    JournalEntry entry;
    // Every member was read as what it holds: nothing of the object is lost when it is written back.
    bool understood = true;
    // The id or the date was missing or unreadable, and the entry was given one.
    bool identityGiven = false;
    // The object holds an outcome that is neither a success nor a failure: the entry's outcome
    // is not known, and it must never be taken for a success.
    bool outcomeUnreadable = false;
};

std::string_view toString(JournalEntry::Outcome outcome);

} // namespace stratavue
