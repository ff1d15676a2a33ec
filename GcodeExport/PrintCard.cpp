/*
 * Converts a card size to its stored text and back, and gives its pixels and layout scale.
 */
#include "GcodeExport/PrintCard.h"

namespace stratavue {

std::string_view toString(PrintCard::Size size)
{
    switch (size) {
    case PrintCard::Size::square:
        return "square";
    case PrintCard::Size::portrait:
        return "portrait";
    }
    // Reached only by a value outside the enumerators; pixelSize() treats it as square too.
    return "square";
}

std::optional<PrintCard::Size> printCardSizeFromString(std::string_view text)
{
    // Compares with toString(), so both directions share one spelling.
    for (PrintCard::Size size : allPrintCardSizes)
        if (toString(size) == text)
            return size;
    return std::nullopt;
}

PixelSize pixelSize(PrintCard::Size size)
{
    return size == PrintCard::Size::portrait ? PixelSize{1080, 1350} : PixelSize{1200, 1200};
}

double layoutScale(PrintCard::Size size) { return static_cast<double>(pixelSize(size).width) / 1200.0; }

} // namespace stratavue
