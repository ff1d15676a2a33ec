#pragma once

#include "GcodeCore/FilamentInfo.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <optional>

// Handing the filament a print used to the Spoolhaven inventory app, through its URL scheme:
// "spoolhaven://consume?grams=13&material=PETG". Nothing is read back. GUI thread (the installed
// check reads the desktop's application entries; the rest is pure).
namespace stratavue::CompanionHandOff {

inline constexpr QStringView scheme = u"spoolhaven";

// Grams rounded to the nearest whole number, halves away from zero; none for a value that is not
// finite or does not fit 64 bits.
std::optional<std::int64_t> wholeGrams(double grams);

// The material of a stored label ("PETG"); the unknown material for any other text.
FilamentInfo::Material materialFromLabel(const QString& label);

// The consume URL for whole grams of a material; none below 1 gram.
std::optional<QUrl> consumeURL(std::int64_t grams, FilamentInfo::Material material);
// The same with the material's label as given; the value is percent-encoded, never read as
// query syntax.
std::optional<QUrl> consumeURL(std::int64_t grams, const QString& materialLabel);

// Whether a desktop application entry of these folders declares the scheme (a higher folder's
// entry of the same name masks a lower one's, and a hidden entry counts as removed).
bool isInstalled(const QStringList& applicationFolders);
// The same over the desktop's application folders.
bool isInstalled();

// Asks the desktop to open the URL; whether it did is not checked further.
bool open(const QUrl& url);

} // namespace stratavue::CompanionHandOff
