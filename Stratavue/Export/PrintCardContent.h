#pragma once

#include "GcodeCore/PrintCost.h"
#include "GcodeCore/PrintDuration.h"
#include "GcodeCore/PrintJob.h"
#include "GcodeExport/PrintCard.h"

#include <QLocale>
#include <QString>

#include <optional>

namespace stratavue {

class PlayerController;

// The card of a print file: duration (the one to show, never the reader's clock), layers,
// filament and size, then the cost when given, then the printer (the given name, else the preset
// or model text the file names). Pure.
PrintCard makePrintCard(const PrintJob& job, const PrintDuration& duration, const std::optional<QString>& printerName,
                        const std::optional<PrintCost>& cost, const QLocale& locale = QLocale());
// The card of an open document: its printer, and its cost at the settings' rates over the re-timed
// duration when the print's own came from the reader. GUI thread.
PrintCard makePrintCard(const PlayerController& controller, const QLocale& locale = QLocale());

} // namespace stratavue
