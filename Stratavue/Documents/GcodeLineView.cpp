/*
 * Maps the lines of a G-code store to rows of equal height and paints those that meet the dirty
 * area. The vertical scroll bar counts rows, not pixels, so its value is the first visible row,
 * and painting, centring and rowRect work from it. Whatever changes the row count, the row height
 * or the viewport height has to end in refreshScrollRange, directly or by way of refreshMetrics.
 * Lines count from 1 and rows from 0; the store translates between them for the chosen set of
 * rows.
 */
#include "Stratavue/Documents/GcodeLineView.h"

#include "Stratavue/Components/ToneRole.h"
#include "Stratavue/Documents/DocumentsStrings.h"
#include "Stratavue/Model/AppStrings.h"

#include <QFontDatabase>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>

namespace stratavue {

GcodeLineView::GcodeLineView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("gcodeLines"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // Row numbers carry no digit grouping.
    numberLocale_.setNumberOptions(QLocale::OmitGroupSeparator);
    refreshMetrics();
}

void GcodeLineView::setStore(GcodeLineStore* store)
{
    store_ = store;
    // The number column and the scroll range both depend on the store's line count.
    refreshMetrics();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

void GcodeLineView::setRows(GcodeLineStore::Rows rows)
{
    if (rows == rows_)
        return;
    // Keep the line at the top in view across the switch.
    const std::int64_t topLine = store_ ? store_->lineAt(rows_, firstVisibleRow()) : 0;
    rows_ = rows;
    // The new range must be in place before setValue below, which clamps to the range of the
    // moment.
    refreshScrollRange();
    if (store_ && topLine > 0) {
        // When the top line is hidden in the new rows, the nearest shown line before it takes its
        // place.
        if (const auto row = store_->rowOf(rows_, topLine))
            verticalScrollBar()->setValue(static_cast<int>(*row));
    }
    viewport()->update();
}

void GcodeLineView::setTextSize(double points)
{
    // NaN and infinities have no row height to round to, so they are ignored along with sizes of
    // zero or less.
    if (!std::isfinite(points) || points <= 0 || points == textSize_)
        return;
    textSize_ = points;
    refreshMetrics();
    viewport()->update();
}

void GcodeLineView::setLayerStarts(const std::unordered_map<std::int64_t, int>& layerStarts)
{
    layerStarts_ = layerStarts;
    viewport()->update();
}

void GcodeLineView::setCurrentLine(std::int64_t line)
{
    if (line == currentLine_)
        return;
    const std::optional<std::int64_t> before = rowOfLine(currentLine_);
    currentLine_ = line;
    const std::optional<std::int64_t> after = rowOfLine(currentLine_);
    const QRect visible = viewport()->rect();
    for (const auto& row : {before, after}) {
        if (!row)
            continue;
        const QRect area = rowRect(*row);
        if (area.intersects(visible))
            viewport()->update(area);
    }
}

void GcodeLineView::centerOnLine(std::int64_t line)
{
    const std::optional<std::int64_t> row = rowOfLine(line);
    if (!row)
        return;
    // With 20 visible rows, row 100 puts row 90 at the top; near either end the clamp keeps the
    // view within the scroll range.
    const std::int64_t top = *row - visibleRowCount() / 2;
    verticalScrollBar()->setValue(static_cast<int>(std::clamp<std::int64_t>(top, 0, verticalScrollBar()->maximum())));
}

std::optional<std::int64_t> GcodeLineView::rowOfLine(std::int64_t line) const
{
    if (!store_ || line < 1)
        return std::nullopt;
    const std::optional<std::int64_t> row = store_->rowOf(rows_, line);
    // rowOf answers with the nearest shown line before a hidden one: that is not this line.
    if (!row || store_->lineAt(rows_, *row) != line)
        return std::nullopt;
    return row;
}

std::int64_t GcodeLineView::rowCount() const { return store_ ? store_->rowCount(rows_) : 0; }

std::int64_t GcodeLineView::firstVisibleRow() const { return verticalScrollBar()->value(); }

QRect GcodeLineView::rowRect(std::int64_t row) const
{
    const std::int64_t y = (row - firstVisibleRow()) * rowHeight_;
    // The product above can exceed an int in a long text. The position is therefore held two rows
    // above the viewport or one row below it, where the rectangle still does not intersect it.
    const auto clamped =
        static_cast<int>(std::clamp<std::int64_t>(y, -rowHeight_ * 2, viewport()->height() + rowHeight_));
    return QRect(0, clamped, viewport()->width(), rowHeight_);
}

// 10 points give a row of 17 pixels; 11 points give 18.7, rounded to 19.
int GcodeLineView::rowHeightFor(double points) { return static_cast<int>(std::lround(points * 1.7)); }

// The first character that is not a space or tab decides, so an empty or blank text is not a
// comment.
bool GcodeLineView::isCommentText(QStringView text)
{
    for (QChar c : text) {
        if (c == u' ' || c == u'\t')
            continue;
        return c == u';';
    }
    return false;
}

void GcodeLineView::refreshMetrics()
{
    // At least one pixel, because the visible rows are found by dividing by this height.
    rowHeight_ = std::max(1, rowHeightFor(textSize_));
    rowFont_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    rowFont_.setPointSizeF(textSize_);
    currentFont_ = rowFont_;
    currentFont_.setWeight(QFont::DemiBold);
    badgeFont_ = font();
    badgeFont_.setPointSizeF(std::max(9.0, textSize_ - 1));
    // Wide enough for the largest number, so the texts line up.
    const std::int64_t largest = store_ ? store_->lineCount() : 0;
    const QString widest = numberLocale_.toString(static_cast<qlonglong>(std::max<std::int64_t>(largest, 1)));
    // Digits of a fixed-pitch font are equally wide, so a run of zeros stands for the largest
    // number: 12345 lines are measured as "00000".
    numberWidth_ = std::max(minimumNumberWidth, QFontMetrics(rowFont_).horizontalAdvance(QString(widest.size(), u'0')));
    refreshScrollRange();
}

// Counts whole rows: 100 pixels with rows of 17 give 5, leaving out the one cut off at the bottom.
// The minimum of 1 keeps the page step above zero in a tiny viewport.
int GcodeLineView::visibleRowCount() const { return std::max(1, viewport()->height() / rowHeight_); }

void GcodeLineView::refreshScrollRange()
{
    QScrollBar* bar = verticalScrollBar();
    // 1000 rows with 20 visible give 980, the top row at which the last row is still shown in
    // full.
    const std::int64_t maximum = std::max<std::int64_t>(0, rowCount() - visibleRowCount());
    bar->setRange(0, static_cast<int>(std::min<std::int64_t>(maximum, std::numeric_limits<int>::max())));
    bar->setSingleStep(1);
    bar->setPageStep(visibleRowCount());
}

void GcodeLineView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    refreshScrollRange();
}

void GcodeLineView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // The badge font is derived from the widget's own font, so it has to be made again.
    if (event->type() == QEvent::FontChange)
        refreshMetrics();
}

void GcodeLineView::paintEvent(QPaintEvent* event)
{
    if (!store_)
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect dirty = event->rect();
    const std::int64_t top = firstVisibleRow();
    // Rows touched only in part count too: with rows of 17, a dirty area from y 20 to y 50 covers
    // the rows at offsets 1 and 2 from the top.
    const std::int64_t first = top + std::max(0, dirty.top()) / rowHeight_;
    const std::int64_t last = std::min(rowCount() - 1, top + dirty.bottom() / rowHeight_);
    for (std::int64_t row = first; row <= last; ++row)
        paintRow(painter, row, static_cast<int>((row - top) * rowHeight_));
}

void GcodeLineView::paintRow(QPainter& painter, std::int64_t row, int y)
{
    const std::int64_t line = store_->lineAt(rows_, row);
    if (line < 1)
        return;
    const bool isCurrent = line == currentLine_;
    const int width = viewport()->width();
    // The highlight goes down first so that the number, the badge and the text lie over it.
    if (isCurrent) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(2, y + 0.5, width - 4, rowHeight_ - 1), 4, 4);
        painter.fillPath(shape, toned(palette().color(QPalette::Highlight), ToneRole::wash));
    }
    const QColor primary = palette().color(QPalette::Text);
    const QColor secondary = toned(primary, ToneRole::secondary);

    const QRect content(horizontalPadding, y + 1, width - 2 * horizontalPadding, rowHeight_ - 2);
    painter.setFont(isCurrent ? currentFont_ : rowFont_);
    painter.setPen(secondary);
    const QRect numberArea(content.left(), content.top(), numberWidth_, content.height());
    painter.drawText(numberArea, Qt::AlignRight | Qt::AlignVCenter,
                     numberLocale_.toString(static_cast<qlonglong>(line)));

    int textRight = content.right();
    const auto layer = layerStarts_.find(line);
    if (layer != layerStarts_.end()) {
        // The stored index counts from 0, the badge from 1.
        const QString badge = AppStrings::gcodeLayerBadge(layer->second + 1);
        painter.setFont(badgeFont_);
        const int badgeWidth = QFontMetrics(badgeFont_).horizontalAdvance(badge);
        painter.drawText(QRect(content.right() - badgeWidth, content.top(), badgeWidth, content.height()),
                         Qt::AlignRight | Qt::AlignVCenter, badge);
        // The text gives way to the badge and ends 8 pixels before it.
        textRight -= badgeWidth + 8;
        painter.setFont(isCurrent ? currentFont_ : rowFont_);
    }

    const std::string& bytes = store_->line(line);
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    painter.setPen(isCommentText(text) ? secondary : primary);
    // QRect::right() is the last pixel inside, so the 1 steps past the number column and the 8 is
    // the gap.
    const int textLeft = numberArea.right() + 1 + 8;
    painter.save();
    // This clip, not the much wider drawing rectangle below, ends a long text before the badge. It
    // must be undone by restore, or it would cut the rows painted next.
    painter.setClipRect(QRect(textLeft, y, std::max(0, textRight - textLeft), rowHeight_));
    painter.drawText(QRect(textLeft, content.top(), std::max(0, textRight - textLeft) + 4000, content.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter.restore();
}

} // namespace stratavue
