/*
 * Fetches members of a JSON object one at a time and sorts each outcome into a value, an absence
 * or a wrong type. The getters share two records that later reads do not clear: the malformed flag
 * and the list of unread keys. A caller can therefore read everything first and check both at the
 * end.
 */
#include "GcodeLive/JsonMemberReader.h"

#include <QJsonValue>

namespace stratavue {

std::optional<QJsonObject> JsonMemberReader::object(const QJsonObject& parent, QLatin1String key)
{
    const QJsonValue value = parent.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    if (!value.isObject()) {
        reject();
        return std::nullopt;
    }
    return value.toObject();
}

std::optional<QString> JsonMemberReader::string(const QJsonObject& parent, QLatin1String key)
{
    const QJsonValue value = parent.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    if (!value.isString()) {
        unread(key);
        return std::nullopt;
    }
    return value.toString();
}

std::optional<double> JsonMemberReader::number(const QJsonObject& parent, QLatin1String key)
{
    const QJsonValue value = parent.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    if (!value.isDouble()) {
        unread(key);
        return std::nullopt;
    }
    return value.toDouble();
}

void JsonMemberReader::unread(QLatin1String key)
{
    const QString name(key);
    // Keys are stored without their parent object, so "state" read badly from two objects is named
    // once.
    if (!unread_.contains(name)) {
        unread_.append(name);
    }
}

} // namespace stratavue
