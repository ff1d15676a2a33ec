#include "GcodeExport/PrintCardLayout.h"

#include <QFontDatabase>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace stratavue {

namespace {

// Sizes in pixels of a card 1200 pixels wide.
constexpr double margin = 52.0;
constexpr double titleSize = 46.0;
constexpr double subtitleSize = 24.0;
constexpr double labelSize = 17.0;
constexpr double valueSize = 27.0;
constexpr double footerSize = 17.0;
// Free space between the panel's rule and the title, between lines and at the bottom edge.
constexpr double ruleToTitle = 18.0;
constexpr double titleToSubtitle = 6.0;
constexpr double subtitleToStatistics = 20.0;
constexpr double labelToValue = 4.0;
constexpr double betweenRows = 12.0;
constexpr double statisticsToFooter = 10.0;
constexpr double footerToEdge = 12.0;
constexpr double columnGap = 16.0;
constexpr std::size_t shownStatistics = 6;
// A full card that does not fit shrinks by at least this much at each try.
constexpr double shrinkStep = 0.98;
constexpr int shrinkTries = 40;

QFont cardFont(double pixels, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    font.setWeight(weight);
    return font;
}

// Lays the lines out downwards from the panel's top; `scale` is the card's width ÷ 1200 times the
// shrink factor.
class Stack {
public:
    static constexpr double noLimit = std::numeric_limits<double>::infinity();

    Stack(std::vector<PrintCardLayout::Line>& lines, double top, double scale)
        : lines_(lines), cursor_(top), scale_(scale)
    {}

    // Adds a line below the previous one, `gap` (in pixels of a 1200-wide card) under its descent;
    // an empty text adds nothing; a text wider than `limit` is elided. Returns the baseline, or none.
    std::optional<double> add(const QString& text, double x, double size, QFont::Weight weight, double opacity,
                              double gap, double limit = noLimit)
    {
        if (text.isEmpty())
            return std::nullopt;
        const QFont font = cardFont(size * scale_, weight);
        const QFontMetricsF metrics(font);
        const QString shown = std::isfinite(limit) ? metrics.elidedText(text, Qt::ElideRight, limit) : text;
        const double baseline = cursor_ + gap * scale_ + metrics.ascent();
        lines_.push_back({shown, font, opacity, QPointF(x, baseline),
                          QRectF(x, baseline - metrics.ascent(), metrics.horizontalAdvance(shown),
                                 metrics.ascent() + metrics.descent())});
        cursor_ = baseline + metrics.descent();
        bottom_ = std::max(bottom_, cursor_);
        return baseline;
    }
    // The next line goes under everything added so far, whichever column.
    void belowAll() { cursor_ = std::max(cursor_, bottom_); }
    // The next line starts from here (the second column of a row).
    void restartAt(double top) { cursor_ = top; }
    double cursor() const { return cursor_; }
    // The lowest descent so far; 0 before any line.
    double bottom() const { return bottom_; }

private:
    std::vector<PrintCardLayout::Line>& lines_;
    // Under the last line added.
    double cursor_;
    double bottom_ = 0.0;
    double scale_;
};

// A layout and whether its lines keep clear of each other and of the card's bottom edge.
struct Attempt {
    PrintCardLayout layout;
    bool fits = true;
};

Attempt layOut(const PrintCard& card, PixelSize size, double shrink)
{
    const auto width = static_cast<double>(size.width);
    const auto height = static_cast<double>(size.height);
    const double scale = width / 1200.0;
    const double m = margin * scale;
    const double columnWidth = (width - 2.0 * m) * 0.5;

    PrintCardLayout layout;
    layout.panelHeight = height * PrintCardLayout::panelShare;
    const double panelTop = height - layout.panelHeight;
    Stack stack(layout.lines, panelTop, scale * shrink);

    stack.add(card.title, m, titleSize, QFont::Bold, 1.0, ruleToTitle);
    stack.add(card.subtitle, m, subtitleSize, QFont::Normal, 0.62,
              stack.bottom() > 0.0 ? titleToSubtitle : ruleToTitle);

    const std::size_t shown = std::min(card.statistics.size(), shownStatistics);
    double gap = stack.bottom() > 0.0 ? subtitleToStatistics : ruleToTitle;
    for (std::size_t row = 0; row * 2 < shown; ++row) {
        const double rowTop = stack.cursor();
        for (std::size_t column = 0; column < 2 && row * 2 + column < shown; ++column) {
            const PrintCard::Statistic& statistic = card.statistics[row * 2 + column];
            const double x = m + columnWidth * static_cast<double>(column);
            // The left column stops short of the right one; the right one runs to the card's edge.
            const double limit = column == 0 ? columnWidth - columnGap * scale : Stack::noLimit;
            stack.restartAt(rowTop);
            const bool labelled =
                stack.add(statistic.label.toUpper(), x, labelSize, QFont::Medium, 0.5, gap, limit).has_value();
            stack.add(statistic.value, x, valueSize, QFont::DemiBold, 0.95, labelled ? labelToValue : gap, limit);
        }
        stack.belowAll();
        gap = betweenRows;
    }

    // The footer stands on the bottom edge; what is above must end clear of it.
    double floor = height - footerToEdge * scale * shrink;
    if (!card.footer.isEmpty()) {
        const QFont font = cardFont(footerSize * scale * shrink, QFont::Normal);
        const QFontMetricsF metrics(font);
        const double baseline = floor - metrics.descent();
        const QRectF box(m, baseline - metrics.ascent(), metrics.horizontalAdvance(card.footer),
                         metrics.ascent() + metrics.descent());
        layout.lines.push_back({card.footer, font, 0.38, QPointF(m, baseline), box});
        floor = box.top() - statisticsToFooter * scale * shrink;
    }
    return {std::move(layout), stack.bottom() <= floor};
}

} // namespace

PrintCardLayout PrintCardLayout::of(const PrintCard& card, PixelSize size)
{
    double shrink = 1.0;
    Attempt attempt = layOut(card, size, shrink);
    for (int tries = 0; tries < shrinkTries && !attempt.fits; ++tries) {
        shrink *= shrinkStep;
        attempt = layOut(card, size, shrink);
    }
    return std::move(attempt.layout);
}

} // namespace stratavue
