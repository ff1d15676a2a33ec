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

    bool operator==(const JournalEntry&) const = default;

    // The file's object: optional fields only when present; dates in UTC to the second.
    QJsonObject toJson() const;
    // Each field read on its own: a missing or malformed one takes its default.
    static JournalEntry fromJson(const QJsonObject& object);
    // Whether the object's id and date can be read; fromJson() makes up the ones that cannot.
    static bool hasReadableIdAndDate(const QJsonObject& object);
};

std::string_view toString(JournalEntry::Outcome outcome);

} // namespace stratavue
