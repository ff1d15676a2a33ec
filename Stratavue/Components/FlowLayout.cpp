/*
 * Wraps items into centred lines, with one routine both measuring and placing them. A parent
 * layout asks for the height at a width, which runs that routine without moving anything;
 * setGeometry then runs it again and applies the result. Sharing the line breaking keeps the
 * height promised and the height used equal at the same width. Hidden items count nowhere.
 */
#include "Stratavue/Components/FlowLayout.h"

#include <QWidget>

#include <algorithm>
#include <vector>

namespace stratavue {

FlowLayout::FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QLayout(parent), horizontalSpacing_(horizontalSpacing), verticalSpacing_(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items, and takeAt returns null once the list is empty, which ends the
    // loop. The widgets themselves belong to their parent widget.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.push_back(item); }

int FlowLayout::count() const { return static_cast<int>(items_.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const
{
    // Callers walk a layout until they get null, so an index out of range must answer null rather
    // than assert.
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

bool FlowLayout::hasHeightForWidth() const { return true; }

// The rectangle's height can be 0, since arrange reads only its position and width.
int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const
{
    // As narrow as the widest item: everything else wraps.
    QSize size;
    for (const QLayoutItem* item : items_) {
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // All on one line.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // The gap is added before each shown item but the first: widths 40, 40 and 30 with a
        // spacing of 8 give 126.
        width += hint.width() + (shown++ > 0 ? horizontalSpacing_ : 0);
        height = std::max(height, hint.height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    struct Line {
        std::vector<QLayoutItem*> items;
        int width = 0;
        int height = 0;
    };
    // There is one line from the start, so that lines.back() is valid for the first item.
    std::vector<Line> lines(1);
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        Line* line = &lines.back();
        // In an area 100 wide with a spacing of 8, widths 40 and 40 need 88 and share a line; a
        // third of 30 would need 126 and starts the next.
        const int needed = line->items.empty() ? hint.width() : line->width + horizontalSpacing_ + hint.width();
        // An item wider than the area still goes on an empty line; breaking there would only leave
        // a blank line behind.
        if (!line->items.empty() && needed > area.width()) {
            lines.emplace_back();
            // The pointer is fetched again because growing the vector may have moved its lines.
            line = &lines.back();
        }
        line->width += (line->items.empty() ? 0 : horizontalSpacing_) + hint.width();
        line->height = std::max(line->height, hint.height());
        line->items.push_back(item);
    }
    int y = area.top();
    bool first = true;
    for (const Line& line : lines) {
        // Only the first line can be empty, when no item is shown; the height is then the margins
        // alone.
        if (line.items.empty())
            continue;
        if (!first)
            y += verticalSpacing_;
        first = false;
        if (apply) {
            // The spare width is split evenly: a line of 88 in 100 starts 6 from the left. A line
            // that is too wide starts at the left edge.
            int x = area.left() + std::max(0, (area.width() - line.width) / 2);
            for (QLayoutItem* item : line.items) {
                const QSize hint = item->sizeHint();
                // A lone item wider than the area is narrowed to fit, and keeps its hinted height.
                const int width = std::min(hint.width(), area.width());
                item->setGeometry(QRect(QPoint(x, y + (line.height - hint.height()) / 2), QSize(width, hint.height())));
                x += hint.width() + horizontalSpacing_;
            }
        }
        y += line.height;
    }
    const QMargins margins = contentsMargins();
    return y - area.top() + margins.top() + margins.bottom();
}

} // namespace stratavue
