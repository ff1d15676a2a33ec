#pragma once

#include "GcodeCore/PrintCost.h"
#include "GcodeCore/PrintJob.h"

#include <QLocale>
#include <QString>

#include <optional>
#include <vector>

namespace stratavue {

class PlayerController;

// The content of a share card: the print's name, its slicer line, four to six labelled figures
// and the application's name.
struct PrintCard {
    struct Statistic {
        QString label;
        QString value;
        bool operator==(const Statistic&) const = default;
    };

    QString title;
    QString subtitle;
    std::vector<Statistic> statistics;
    QString footer;

    bool operator==(const PrintCard&) const = default;

    // The card of a print file: duration, layers, filament and size, then the cost when given,
    // then the printer (the given name, else the preset or model text the file names). Pure.
    static PrintCard make(const PrintJob& job, const std::optional<QString>& printerName,
                          const std::optional<PrintCost>& cost, const QLocale& locale = QLocale());
    // The card of an open document: its printer, and its cost at the settings' rates over the
    // re-timed duration when the print's own came from the reader. GUI thread.
    static PrintCard make(const PlayerController& controller, const QLocale& locale = QLocale());
};

} // namespace stratavue
