/*
 * Converts one journal record between its JSON object and a JournalEntry. Reading passes each
 * member through a small typed reader that gives a value or nothing, while one MemberReader
 * gathers whether a present member failed. Defaults fill the gaps, so reading yields an entry in
 * either case, with flags that tell the caller what was made up or lost. Members under other keys
 * travel in otherMembers, which toJson uses as the base it writes over, so they survive a round
 * trip.
 */
#include "Stratavue/Model/JournalEntry.h"

#include "GcodeLive/PrinterConnection.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace stratavue {

namespace {

// The key names are spelled out again in toJson, so a renamed key has to change in both places.
const QString keySchemaVersion = QStringLiteral("schemaVersion");
const QString keyId = QStringLiteral("id");
const QString keyDate = QStringLiteral("date");
const QString keyFileName = QStringLiteral("fileName");
const QString keyPrinterName = QStringLiteral("printerName");
const QString keyMaterial = QStringLiteral("material");
const QString keyGrams = QStringLiteral("grams");
const QString keyDuration = QStringLiteral("durationSeconds");
const QString keyOutcome = QStringLiteral("outcome");
const QString keyFailureHeight = QStringLiteral("failureHeight");
const QString keyCauseKind = QStringLiteral("causeKind");
const QString keyNote = QStringLiteral("note");

// Every key that read takes must be listed here. One left out would also be copied into
// otherMembers, and toJson would then write an old failureHeight or causeKind back even after the
// field was cleared.
bool isKnown(const QString& key)
{
    for (const QString* known : {&keySchemaVersion, &keyId, &keyDate, &keyFileName, &keyPrinterName, &keyMaterial,
                                 &keyGrams, &keyDuration, &keyOutcome, &keyFailureHeight, &keyCauseKind, &keyNote}) {
        if (key == *known)
            return true;
    }
    return false;
}

// QJsonObject::value gives undefined for a missing key, so a missing member and an explicit null
// are treated alike.
bool isAbsent(const QJsonValue& value) { return value.isUndefined() || value.isNull(); }

// A number, or a number written as text ("12.5", " 3 "): both say the same.
std::optional<double> readDouble(const QJsonValue& value)
{
    if (value.isDouble())
        return value.toDouble();
    if (!value.isString())
        return std::nullopt;
    bool ok = false;
    // The C locale keeps the decimal point a point whatever the user's locale is. Text such as
    // "nan" or "inf" may convert, so the finite check below turns it away.
    const double number = QLocale::c().toDouble(value.toString().trimmed(), &ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

std::optional<std::int64_t> readInteger(const QJsonValue& value)
{
    // Whole values pass however they are written: 2.0 and "2" both give 2, while 2.5 gives
    // nothing. The range check comes before the cast because casting a double outside the 64-bit
    // range is undefined.
    const auto number = readDouble(value);
    // 2^63 is the first double past the 64-bit range.
    if (!number || std::trunc(*number) != *number || *number < -9223372036854775808.0 ||
        *number >= 9223372036854775808.0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*number);
}

std::optional<QString> readString(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// The outcome's raw value in any letter case.
std::optional<JournalEntry::Outcome> readOutcome(const QJsonValue& value)
{
    const QString text = value.toString().trimmed();
    for (const auto outcome : {JournalEntry::Outcome::success, JournalEntry::Outcome::failure}) {
        // toString gives an empty text for a value that is not a string, hence the type check.
        // Comparing with toString(outcome) keeps the words read the same as those written: "
        // FAILURE " is trimmed and matches "failure".
        if (value.isString() && text.compare(QLatin1String(toString(outcome).data()), Qt::CaseInsensitive) == 0)
            return outcome;
    }
    return std::nullopt;
}

// An internet date-time to the second: "2026-03-01T14:05:09Z" or with a "+hh:mm" offset.
std::optional<QDateTime> readDate(const QJsonValue& value)
{
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    if (!value.isString() || !form.match(value.toString()).hasMatch()) {
        return std::nullopt;
    }
    // The pattern checks only the shape: "2026-02-30T10:00:00Z" passes it and is refused here as
    // no real day. An offset is folded into UTC, so 14:05:09+02:00 becomes 12:05:09Z.
    QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODate);
    if (!date.isValid()) {
        return std::nullopt;
    }
    return date.toUTC();
}

std::optional<QUuid> readUuid(const QJsonValue& value)
{
    // 36 characters are 32 hex digits and four hyphens, which rules out the form in braces that
    // QUuid also accepts.
    if (!value.isString() || value.toString().size() != 36) {
        return std::nullopt;
    }
    const QUuid id = QUuid::fromString(value.toString());
    // fromString reports failure with a null id, so the text itself tells a failed parse from an
    // all-zero id that was really written.
    if (id.isNull() && value.toString() != QLatin1String("00000000-0000-0000-0000-000000000000")) {
        return std::nullopt;
    }
    return id;
}

// Reads the members of one object, each on its own, and remembers whether any present one
// could not be read.
class MemberReader {
public:
    explicit MemberReader(const QJsonObject& object) : object_(object) {}

    bool understood() const { return understood_; }

    // The member read by `read`: absent (missing or null) gives nothing; present but unreadable
    // gives nothing and marks the object not understood.
    template <class Read>
    auto take(const QString& key, Read read) -> decltype(read(QJsonValue()))
    {
        const QJsonValue value = object_.value(key);
        if (isAbsent(value))
            return std::nullopt;
        auto result = read(value);
        // Once false this stays false, whatever later members give.
        understood_ = understood_ && result.has_value();
        return result;
    }

private:
    // Held by reference: the object must outlive the reader.
    const QJsonObject& object_;
    bool understood_ = true;
};

} // namespace

// Both callers in this file pass data() on as a C string, so the views returned must stay
// null-terminated literals.
std::string_view toString(JournalEntry::Outcome outcome)
{
    return outcome == JournalEntry::Outcome::failure ? "failure" : "success";
}

QJsonObject JournalEntry::toJson() const
{
    QJsonObject object = otherMembers;
    if (causeKind) {
        object.insert(QStringLiteral("causeKind"), *causeKind);
    }
    // UTC makes the text end in "Z"; a local time would be written without an offset, which
    // readDate refuses. Fractions of a second are dropped.
    object.insert(QStringLiteral("date"), date.toUTC().toString(Qt::ISODate));
    object.insert(QStringLiteral("durationSeconds"), durationSeconds);
    if (failureHeight) {
        object.insert(QStringLiteral("failureHeight"), *failureHeight);
    }
    object.insert(QStringLiteral("fileName"), fileName);
    object.insert(QStringLiteral("grams"), grams);
    object.insert(QStringLiteral("id"), uuidText(id));
    object.insert(QStringLiteral("material"), material);
    object.insert(QStringLiteral("note"), note);
    object.insert(QStringLiteral("outcome"), QString::fromLatin1(toString(outcome).data()));
    object.insert(QStringLiteral("printerName"), printerName);
    object.insert(QStringLiteral("schemaVersion"), static_cast<qint64>(schemaVersion));
    return object;
}

JournalEntry::Reading JournalEntry::read(const QJsonObject& object)
{
    Reading reading;
    JournalEntry& entry = reading.entry;
    MemberReader member(object);
    entry.schemaVersion = member.take(keySchemaVersion, readInteger).value_or(1);
    const auto id = member.take(keyId, readUuid);
    entry.id = id.value_or(QUuid::createUuid());
    const auto date = member.take(keyDate, readDate);
    entry.date = date.value_or(QDateTime::currentDateTimeUtc());
    reading.identityGiven = !id || !date;
    entry.fileName = member.take(keyFileName, readString).value_or(QString());
    entry.printerName = member.take(keyPrinterName, readString).value_or(QString());
    entry.material = member.take(keyMaterial, readString).value_or(QStringLiteral("?"));
    entry.grams = member.take(keyGrams, readDouble).value_or(0.0);
    entry.durationSeconds = member.take(keyDuration, readDouble).value_or(0.0);
    const auto outcome = member.take(keyOutcome, readOutcome);
    // take gives nothing both for an absent outcome and for an unreadable one, so the raw value is
    // looked at again: null leaves the flag false, "paused" sets it. The entry says success in
    // both cases, so callers must check this flag before they use the outcome.
    reading.outcomeUnreadable = !outcome && !isAbsent(object.value(keyOutcome));
    entry.outcome = outcome.value_or(Outcome::success);
    entry.failureHeight = member.take(keyFailureHeight, readDouble);
    entry.causeKind = member.take(keyCauseKind, readString);
    entry.note = member.take(keyNote, readString).value_or(QString());
    // A known member that could not be read is not kept here, so writing the entry back would
    // replace or drop it; understood is false in that case.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!isKnown(it.key()))
            entry.otherMembers.insert(it.key(), it.value());
    }
    reading.understood = member.understood();
    return reading;
}

bool JournalEntry::makesAnEntry(const QJsonObject& object)
{
    // Tests presence, not readability: {"outcome": 5} passes and is then marked outcomeUnreadable
    // by read, while {"note": "x"} does not pass.
    return !isAbsent(object.value(keyFileName)) || !isAbsent(object.value(keyOutcome));
}

} // namespace stratavue
