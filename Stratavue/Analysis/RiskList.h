#pragma once

#include "GcodeAnalysis/Risk.h"
#include "GcodeAnalysis/Severity.h"
#include "GcodeAnalysis/Uuid.h"
#include "Stratavue/Analysis/RiskDetail.h"
#include "Stratavue/Analysis/RiskPresentation.h"
#include "Stratavue/Analysis/RiskRow.h"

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
    // The angle of the profile the risks were found with, which overhangs are read against.
    void setMaximumOverhangAngle(double angle);
    void setSource(std::optional<SharedBytes> text, GcodeLineIndex index);

    std::size_t rowCount() const { return rows_.size(); }
    // The listed risk at a row: the first of the risks it lists.
    const Risk& riskAt(std::size_t row) const { return (*risks_)[rows_[row].first()]; }
    // The risks a row lists, positions in the list of risks.
    const std::vector<std::size_t>& rowMembers(std::size_t row) const { return rows_[row].members; }
    // How a row is drawn and spoken.
    RiskRow riskRow(std::size_t row) const;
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
    // Lists the risk at `position` of *risks_ in its row, a new one or its kind's row of infos;
    // the row it went to.
    std::size_t place(std::size_t position);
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
    std::vector<RiskPresentation::ListedRow> rows_; // the listed risks of *risks_
    std::size_t criticalRows_ = 0;                  // the first rows
    std::size_t warningRows_ = 0;                   // the rows after them
    std::map<RiskKind, std::size_t> infoRows_;      // each info kind's row, counted after the warnings
    std::size_t seen_ = 0;                          // risks of *risks_ looked at
    double maximumOverhangAngle_ = 0.0;
    std::optional<Uuid> selection_;
    std::optional<std::size_t> selectedRow_;
    RiskDetail* detail_ = nullptr;
    std::size_t lastPaintedRows_ = 0;
    mutable std::vector<unsigned> accessibleRows_; // registered element ids by row, 0 for none
    mutable std::map<int, std::vector<int>> tops_; // rowTops() by width
    mutable std::vector<int> layersWidths_;        // by row, for the list's font
    mutable std::vector<int> measureWidths_;       // by row, for the list's font
};

} // namespace stratavue
