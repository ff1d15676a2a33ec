/*
 * Turns a Latin-1 key into a QString, with no translation lookup.
 */
#pragma once
#include <QString>
namespace stratavue {
inline QString pendingText(const char* key) { return QString::fromLatin1(key); }
}
