#include "Stratavue/Model/JournalEntry.h"

#include "GcodeLive/PrinterConnection.h"

#include <QRegularExpression>

#include <cmath>

namespace stratavue {

namespace {

std::optional<std::int64_t> readInteger(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    // 2^63 is the first double past the 64-bit range.
    if (!std::isfinite(number) || std::trunc(number) != number || number < -9223372036854775808.0 ||
        number >= 9223372036854775808.0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
}

std::optional<double> readDouble(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    return value.toDouble();
}

std::optional<QString> readString(const QJsonValue& value)
{
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString();
}

// An internet date-time to the second: "2026-03-01T14:05:09Z" or with a "+hh:mm" offset.
std::optional<QDateTime> readDate(const QJsonValue& value)
{
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    if (!value.isString() || !form.match(value.toString()).hasMatch()) {
        return std::nullopt;
    }
    QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODate);
    if (!date.isValid()) {
        return std::nullopt;
    }
    return date.toUTC();
}

std::optional<QUuid> readUuid(const QJsonValue& value)
{
    if (!value.isString() || value.toString().size() != 36) {
        return std::nullopt;
    }
    const QUuid id = QUuid::fromString(value.toString());
    if (id.isNull() && value.toString() != QLatin1String("00000000-0000-0000-0000-000000000000")) {
        return std::nullopt;
    }
    return id;
}

} // namespace

std::string_view toString(JournalEntry::Outcome outcome)
{
    return outcome == JournalEntry::Outcome::failure ? "failure" : "success";
}

QJsonObject JournalEntry::toJson() const
{
    QJsonObject object;
    if (causeKind) {
        object.insert(QStringLiteral("causeKind"), *causeKind);
    }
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

JournalEntry JournalEntry::fromJson(const QJsonObject& object)
{
    JournalEntry entry;
    auto field = [&](const char* key) { return object.value(QString::fromLatin1(key)); };
    entry.schemaVersion = readInteger(field("schemaVersion")).value_or(1);
    entry.id = readUuid(field("id")).value_or(QUuid::createUuid());
    entry.date = readDate(field("date")).value_or(QDateTime::currentDateTimeUtc());
    entry.fileName = readString(field("fileName")).value_or(QString());
    entry.printerName = readString(field("printerName")).value_or(QString());
    entry.material = readString(field("material")).value_or(QStringLiteral("?"));
    entry.grams = readDouble(field("grams")).value_or(0.0);
    entry.durationSeconds = readDouble(field("durationSeconds")).value_or(0.0);
    entry.outcome = readString(field("outcome")) == QStringLiteral("failure") ? Outcome::failure : Outcome::success;
    entry.failureHeight = readDouble(field("failureHeight"));
    entry.causeKind = readString(field("causeKind"));
    entry.note = readString(field("note")).value_or(QString());
    return entry;
}

bool JournalEntry::hasReadableIdAndDate(const QJsonObject& object)
{
    return readUuid(object.value(QStringLiteral("id"))).has_value() &&
           readDate(object.value(QStringLiteral("date"))).has_value();
}

} // namespace stratavue
