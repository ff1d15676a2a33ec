#pragma once

#include "GcodeText/GcodeLineStore.h"

#include <QAbstractScrollArea>
#include <QLocale>

#include <cstdint>
#include <optional>
#include <unordered_map>

class QPainter;

namespace stratavue {

// The rows of the G-code pane: one fixed-height row per shown line, painted straight from
// the line store, so only the rows on screen are ever decoded. Texts are drawn as they are
// (never read as markup). A change of the current line repaints its old and new rows only.
// GUI thread only.
class GcodeLineView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit GcodeLineView(QWidget* parent = nullptr);

    // The store must outlive the view, or be replaced before it goes.
    void setStore(GcodeLineStore* store);
    void setRows(GcodeLineStore::Rows rows);
    GcodeLineStore::Rows rows() const { return rows_; }
    void setTextSize(double points);
    double textSize() const { return textSize_; }
    // The first line of each layer → its index, for the layer badges.
    void setLayerStarts(const std::unordered_map<std::int64_t, int>& layerStarts);
    void setCurrentLine(std::int64_t line);
    std::int64_t currentLine() const { return currentLine_; }

    // Scrolls so that the line's row is in the middle; does nothing when the line has no row.
    void centerOnLine(std::int64_t line);
    // The row showing the line, when it is shown.
    std::optional<std::int64_t> rowOfLine(std::int64_t line) const;
    std::int64_t rowCount() const;
    std::int64_t firstVisibleRow() const;
    int rowHeight() const { return rowHeight_; }
    // Where a row lies in the viewport (possibly outside it).
    QRect rowRect(std::int64_t row) const;

    // round(points × 1.7), halves away from zero.
    static int rowHeightFor(double points);
    // A comment row: its text, trimmed of spaces and tabs, begins with ';'.
    static bool isCommentText(QStringView text);

    static constexpr int horizontalPadding = 8;
    static constexpr int minimumNumberWidth = 46;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshMetrics();
    void refreshScrollRange();
    int visibleRowCount() const;
    void paintRow(QPainter& painter, std::int64_t row, int y);

    GcodeLineStore* store_ = nullptr;
    GcodeLineStore::Rows rows_ = GcodeLineStore::Rows::allLines;
    double textSize_ = 10;
    int rowHeight_ = 17;
    int numberWidth_ = minimumNumberWidth;
    std::unordered_map<std::int64_t, int> layerStarts_;
    std::int64_t currentLine_ = 0;
    QFont rowFont_;
    QFont currentFont_;
    QFont badgeFont_;
    QLocale numberLocale_;
};

} // namespace stratavue
