#pragma once

#include "GcodeAnalysis/Risk.h"
#include "GcodeAnalysis/Severity.h"
#include "GcodeAnalysis/Uuid.h"
#include "Stratavue/Analysis/RiskDetail.h"

#include <QWidget>

class QAccessibleInterface;

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace stratavue {

// The list of risks: rows of a fixed height drawn only where they are seen, the detail of the
// selected risk right under its row. It does not scroll itself: it takes its full height inside
// the inspector's scroll area, which shows part of it. Appending risks adds rows without touching
// the others. A click on a row hands its risk to the owner. GUI thread only.
class RiskList final : public QWidget {
    Q_OBJECT
public:
    using OnSelect = std::function<void(const Risk&)>;

    explicit RiskList(OnSelect onSelect, QWidget* parent = nullptr, RiskDetail::ExcerptReader reader = {});
    ~RiskList() override;

    // The risks are read from `risks`, which must stay alive and unchanged until the next call;
    // only those of `shown` severities are listed (all when empty).
    void reset(const std::vector<Risk>* risks, std::set<Severity> shown);
    // `risks` grew at its end: lists the new ones.
    void append();
    void setSelection(std::optional<Uuid> selection);
    void setSource(std::optional<SharedBytes> text, GcodeLineIndex index);

    std::size_t rowCount() const { return rows_.size(); }
    // The listed risk at a row.
    const Risk& riskAt(std::size_t row) const { return (*risks_)[rows_[row]]; }
    // The row shown at a point of the list, if any.
    std::optional<std::size_t> rowAt(QPoint point) const;
    // Where a row is drawn.
    QRect rowRect(std::size_t row) const;
    // The detail panel of the selected risk (hidden when nothing is selected).
    RiskDetail& detail() const { return *detail_; }
    // The height of a row whose title fits on its line; a longer title takes a second line.
    int rowHeight() const;
    bool isSelectedRow(std::size_t row) const { return selectedRow_ == row; }
    // Hands a row's risk to the owner, as a click on it does.
    void chooseRow(std::size_t row);
    // The accessibility element of a row, made once and kept until the rows change.
    QAccessibleInterface* accessibleRow(std::size_t row) const;
    // Rows painted by the last paint event: the list draws only what is exposed.
    std::size_t lastPaintedRows() const { return lastPaintedRows_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Up and Down choose the row above or below the selected one.
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool isShown(const Risk& risk) const;
    int detailHeight(int width) const;
    int rowTop(std::size_t row) const;
    // Where each row starts in a list of `width`, the detail left out, and one past the last row.
    const std::vector<int>& rowTops(int width) const;
    void forgetRowTops();
    void placeDetail();
    void forgetAccessibleRows();
    void relayout();

    OnSelect onSelect_;
    const std::vector<Risk>* risks_ = nullptr;
    std::set<Severity> shown_;
    std::vector<std::size_t> rows_; // positions in *risks_ of the listed risks
    std::size_t seen_ = 0;          // risks of *risks_ looked at
    std::optional<Uuid> selection_;
    std::optional<std::size_t> selectedRow_;
    RiskDetail* detail_ = nullptr;
    std::size_t lastPaintedRows_ = 0;
    mutable std::vector<unsigned> accessibleRows_; // registered element ids by row, 0 for none
    mutable std::map<int, std::vector<int>> tops_; // rowTops() by width
    mutable std::vector<int> layersWidths_;        // by row, for the list's font
};

} // namespace stratavue
