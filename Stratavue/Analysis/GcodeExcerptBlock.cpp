/*
 * Wraps, measures and draws the excerpt by one rule, so that height and painting agree. setExcerpt
 * stores new lines and tells the layout that the height may differ; heightForWidth counts the rows
 * of wrappedLines, and paintEvent draws those same rows at the actual width. Measuring and
 * painting both use codeFont. The wrapping is not cached: it is worked out again on each call.
 */
#include "Stratavue/Analysis/GcodeExcerptBlock.h"

#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Components/ToneRole.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace stratavue {

namespace {

// The text starts at 6 + 42 + 8 = 56 from the left edge, and wrappedLines subtracts the same three
// values.
constexpr int padding = 6;
constexpr int numberColumn = 42;
constexpr int columnSpacing = 8;

} // namespace

GcodeExcerptBlock::GcodeExcerptBlock(QWidget* parent) : QWidget(parent)
{
    // Its height follows the wrapped rows at the width it is given: a fixed height would cap it at
    // one row per line and cut the last lines of an excerpt whose lines wrap.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Returns one entry per excerpt line, in order; paintEvent relies on that to index it. At width
// 200 the text column is 200 - 12 - 42 - 8 = 138: with characters 7 wide, 19 take 133 and fit,
// while the 20th would reach 140 and opens a new row.
std::vector<QStringList> GcodeExcerptBlock::wrappedLines(int width) const
{
    const QFontMetrics metrics(codeFont());
    const int textWidth = std::max(0, width - 2 * padding - numberColumn - columnSpacing);
    std::vector<QStringList> result;
    result.reserve(excerpt_.lines.size());
    for (const auto& line : excerpt_.lines) {
        const QString text = QString::fromUtf8(line.text.data(), static_cast<qsizetype>(line.text.size()));
        QStringList rows;
        qsizetype start = 0;
        int x = 0;
        // Cut before the character that would pass the column; at least one character per row.
        for (qsizetype k = 0; k < text.size(); ++k) {
            const int advance = metrics.horizontalAdvance(text.at(k));
            if (k > start && x + advance > textWidth) {
                rows.append(text.sliced(start, k - start));
                start = k;
                x = 0;
            }
            x += advance;
        }
        // The rest after the last cut. An empty line gives one empty row, so it still takes up
        // height beside its number.
        rows.append(text.sliced(start));
        result.push_back(rows);
    }
    return result;
}

int GcodeExcerptBlock::heightForWidth(int width) const
{
    qsizetype rows = 0;
    for (const QStringList& line : wrappedLines(width))
        rows += line.size();
    return 2 * padding + QFontMetrics(codeFont()).height() * static_cast<int>(rows);
}

void GcodeExcerptBlock::setExcerpt(GcodeExcerpt excerpt)
{
    if (excerpt == excerpt_)
        return;
    excerpt_ = std::move(excerpt);
    // The number of rows may have changed, so the layout must ask for the height again; a repaint
    // alone would keep the old size.
    updateGeometry();
    update();
}

QFont GcodeExcerptBlock::codeFont() const
{
    QFont code = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    code.setPointSizeF(textFont(TextRole::caption, font()).pointSizeF());
    return code;
}

QSize GcodeExcerptBlock::sizeHint() const
{
    constexpr int hintWidth = 200;
    // Until the block is wider than the number column, the height is measured at 200 instead.
    return {hintWidth, heightForWidth(width() > numberColumn ? width() : hintWidth)};
}

QSize GcodeExcerptBlock::minimumSizeHint() const
{
    // One row per line at the least; a narrower block wraps onto more rows.
    const int lineHeight = QFontMetrics(codeFont()).height();
    return {numberColumn + 2 * padding, 2 * padding + lineHeight * static_cast<int>(excerpt_.lines.size())};
}

void GcodeExcerptBlock::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), 6.0, 6.0);
    painter.fillPath(background, tone(ToneRole::fill, palette()));

    const QFont code = codeFont();
    const QFontMetrics metrics(code);
    painter.setFont(code);
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const QColor highlight = toned(palette().color(QPalette::Highlight), ToneRole::wash);
    const QColor primary = palette().color(QPalette::WindowText);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    const int textLeft = padding + numberColumn + columnSpacing;
    const std::vector<QStringList> wrapped = wrappedLines(width());

    int y = padding;
    for (std::size_t i = 0; i < excerpt_.lines.size(); ++i) {
        const auto& line = excerpt_.lines[i];
        const bool isTarget = line.number == excerpt_.target;
        const int rows = static_cast<int>(wrapped[i].size());
        // Spans all rows of a wrapped line, so the highlight does not stop after the first.
        const QRect block(padding, y, width() - 2 * padding, metrics.height() * rows);
        if (isTarget)
            painter.fillRect(block, highlight);
        painter.setPen(secondary);
        painter.drawText(QRect(padding, y, numberColumn, metrics.height()), Qt::AlignRight | Qt::AlignVCenter,
                         locale.toString(static_cast<qlonglong>(line.number)));
        painter.setPen(isTarget ? primary : secondary);
        for (const QString& row : wrapped[i]) {
            // A point sets the text's baseline, hence the ascent; after the last row y is the top
            // of the next line.
            painter.drawText(QPoint(textLeft, y + metrics.ascent()), row);
            y += metrics.height();
        }
    }
}

} // namespace stratavue
