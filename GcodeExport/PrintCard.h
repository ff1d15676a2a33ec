#pragma once

#include "GcodeExport/PixelSize.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace stratavue {

// The words of a share card, chosen by the caller: the print's name, one line under it, label and
// value pairs (the first six are drawn) and a small footer. An empty text is not drawn.
struct PrintCard {
    struct Statistic {
        QString label;
        QString value;

        bool operator==(const Statistic&) const = default;
    };

    // The card's pixel size; its layout is given for 1200 pixels across and scaled to the width.
    enum class Size : std::uint8_t { square, portrait };

    QString title;
    QString subtitle;
    std::vector<Statistic> statistics;
    QString footer;

    bool operator==(const PrintCard&) const = default;
};

inline constexpr std::array<PrintCard::Size, 2> allPrintCardSizes{PrintCard::Size::square, PrintCard::Size::portrait};

// The stored raw value ("square", "portrait"); reading it back is case-sensitive.
std::string_view toString(PrintCard::Size size);
std::optional<PrintCard::Size> printCardSizeFromString(std::string_view text);

// 1200 × 1200 or 1080 × 1350.
PixelSize pixelSize(PrintCard::Size size);
// Width ÷ 1200: 1.0 or 0.9.
double layoutScale(PrintCard::Size size);

} // namespace stratavue
