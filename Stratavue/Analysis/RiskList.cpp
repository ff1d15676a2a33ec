#include "Stratavue/Analysis/RiskList.h"

#include "Stratavue/Analysis/RiskListAccessibility.h"
#include "Stratavue/Analysis/RiskRow.h"

#include <QAccessible>

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>

#include <algorithm>
#include <array>
#include <optional>

namespace stratavue {

namespace {

constexpr int rowSpacing = 1;

} // namespace

RiskList::RiskList(OnSelect onSelect, QWidget* parent, RiskDetail::ExcerptReader reader)
    : QWidget(parent), onSelect_(std::move(onSelect)), detail_(new RiskDetail(this, std::move(reader)))
{
    detail_->hide();
    setFocusPolicy(Qt::StrongFocus);
    // Its height is the one for its width: a fixed policy would cap it at the size hint's, measured
    // at the hint's width, and a list narrower than that would lose its last rows and push the rest
    // down, leaving a band above it. The tab's stretch below takes what is left over.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(detail_, &RiskDetail::excerptChanged, this, &RiskList::relayout);
    RiskListAccessibility::install();
}

RiskList::~RiskList() { forgetAccessibleRows(); }

QAccessibleInterface* RiskList::accessibleRow(std::size_t row) const
{
    if (row >= rows_.size())
        return nullptr;
    if (accessibleRows_.size() < rows_.size())
        accessibleRows_.resize(rows_.size(), 0);
    if (accessibleRows_[row] == 0) {
        // Elements without an object are owned by the registry until deleted here.
        accessibleRows_[row] =
            QAccessible::registerAccessibleInterface(new RiskRowAccessibility(const_cast<RiskList*>(this), row));
    }
    return QAccessible::accessibleInterface(accessibleRows_[row]);
}

void RiskList::forgetAccessibleRows()
{
    for (const unsigned id : accessibleRows_) {
        if (id != 0)
            QAccessible::deleteAccessibleInterface(id);
    }
    accessibleRows_.clear();
}

void RiskList::reset(const std::vector<Risk>* risks, std::set<Severity> shown)
{
    risks_ = risks;
    shown_ = std::move(shown);
    rows_.clear();
    criticalRows_ = 0;
    warningRows_ = 0;
    infoRows_.clear();
    seen_ = 0;
    forgetRowTops();
    forgetAccessibleRows();
    append();
    setSelection(selection_);
    relayout();
    update();
}

void RiskList::append()
{
    if (risks_ == nullptr)
        return;
    std::optional<std::size_t> firstChanged;
    for (; seen_ < risks_->size(); ++seen_) {
        if (isShown((*risks_)[seen_])) {
            const std::size_t row = place(seen_);
            firstChanged = std::min(firstChanged.value_or(row), row);
        }
    }
    if (!firstChanged)
        return;
    // The rows above the first one changed keep their places; those from it on are laid out again.
    for (auto& [width, tops] : tops_) {
        if (tops.size() > *firstChanged + 1)
            tops.resize(*firstChanged + 1);
    }
    forgetAccessibleRows();
    // A found risk may be the selected one, or its row may have moved.
    if (selection_)
        setSelection(selection_);
    relayout();
    const QRect changed = rowRect(*firstChanged);
    update(QRect(0, changed.top(), width(), height() - changed.top()));
}

std::size_t RiskList::place(std::size_t position)
{
    const Risk& risk = (*risks_)[position];
    const std::size_t severeRows = criticalRows_ + warningRows_;
    if (risk.severity == Severity::info) {
        // The infos of one kind share a row, after every critical and warning.
        const auto found = infoRows_.find(risk.kind);
        if (found != infoRows_.end()) {
            const std::size_t row = severeRows + found->second;
            RiskPresentation::ListedRow& listed = rows_[row];
            listed.members.push_back(position);
            listed.layers.lower = std::min(listed.layers.lower, risk.layerRange.lower);
            listed.layers.upper = std::max(listed.layers.upper, risk.layerRange.upper);
            if (row < layersWidths_.size()) {
                layersWidths_[row] = riskRow(row).layersWidth(font());
                measureWidths_[row] = riskRow(row).measureWidth(font());
            }
            return row;
        }
        infoRows_.emplace(risk.kind, rows_.size() - severeRows);
        rows_.push_back({{position}, risk.layerRange});
        return rows_.size() - 1;
    }
    // Criticals, then warnings, each in the order found.
    const bool critical = risk.severity == Severity::critical;
    const std::size_t row = critical ? criticalRows_ : severeRows;
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(row), {{position}, risk.layerRange});
    ++(critical ? criticalRows_ : warningRows_);
    if (row <= layersWidths_.size()) {
        const RiskRow shown = riskRow(row);
        layersWidths_.insert(layersWidths_.begin() + static_cast<std::ptrdiff_t>(row), shown.layersWidth(font()));
        measureWidths_.insert(measureWidths_.begin() + static_cast<std::ptrdiff_t>(row), shown.measureWidth(font()));
    }
    return row;
}

bool RiskList::isShown(const Risk& risk) const { return shown_.empty() || shown_.contains(risk.severity); }

void RiskList::setMaximumOverhangAngle(double angle)
{
    if (angle == maximumOverhangAngle_)
        return;
    maximumOverhangAngle_ = angle;
    forgetRowTops();
    setSelection(selection_);
    relayout();
    update();
}

RiskRow RiskList::riskRow(std::size_t row) const
{
    return RiskRow(riskAt(row), selectedRow_ == row, maximumOverhangAngle_, &rows_[row]);
}

void RiskList::setSelection(std::optional<Uuid> selection)
{
    const auto previous = selectedRow_;
    selection_ = selection;
    selectedRow_.reset();
    const Risk* selected = nullptr;
    if (selection_) {
        for (std::size_t row = 0; row < rows_.size() && !selected; ++row) {
            for (const std::size_t position : rows_[row].members) {
                if ((*risks_)[position].id == *selection_) {
                    selectedRow_ = row;
                    selected = &(*risks_)[position];
                    break;
                }
            }
        }
    }
    if (selected)
        detail_->setRisk(*selected);
    // The rows are drawn, not widgets: the list speaks for its selected row.
    setAccessibleDescription(selectedRow_ ? riskRow(*selectedRow_).accessibleText() : QString());
    detail_->setVisible(selectedRow_.has_value());
    if (previous != selectedRow_) {
        relayout();
        update();
    }
}

void RiskList::setSource(std::optional<SharedBytes> text, GcodeLineIndex index)
{
    detail_->setSource(std::move(text), std::move(index));
}

int RiskList::rowHeight() const { return RiskRow::height(font()); }

const std::vector<int>& RiskList::rowTops(int width) const
{
    // The widths of each row's texts are measured once; a new width only compares them, and rows
    // found since the last call are added at the end.
    const QFont listFont = font();
    for (std::size_t row = layersWidths_.size(); row < rows_.size(); ++row) {
        const RiskRow shown = riskRow(row);
        layersWidths_.push_back(shown.layersWidth(listFont));
        measureWidths_.push_back(shown.measureWidth(listFont));
    }
    // Layouts ask for a few widths in turn: each keeps its own tops.
    std::vector<int>& tops = tops_[width];
    if (tops.empty())
        tops.push_back(0);
    if (tops.size() == rows_.size() + 1)
        return tops;
    std::array<std::optional<int>, allRiskKinds.size()> titleWidths;
    const int oneLine = RiskRow::height(listFont, false) + rowSpacing;
    const int titleLine = RiskRow::height(listFont, true) - RiskRow::height(listFont, false);
    const int measureLine = RiskRow::height(listFont, false, true) - RiskRow::height(listFont, false);
    const int glyphRoom = RiskRow::glyphRoom(listFont);
    const int measureRoom = RiskRow::measureRoom(width);
    for (std::size_t row = tops.size() - 1; row < rows_.size(); ++row) {
        const RiskKind kind = riskAt(row).kind;
        auto& titleWidth = titleWidths[static_cast<std::size_t>(kind)];
        if (!titleWidth)
            titleWidth = RiskRow::titleWidth(kind, listFont);
        const bool titleWraps = *titleWidth > RiskRow::titleRoom(width, glyphRoom, layersWidths_[row]);
        const bool measureWraps = measureWidths_[row] > measureRoom;
        tops.push_back(tops.back() + oneLine + (titleWraps ? titleLine : 0) + (measureWraps ? measureLine : 0));
    }
    if (tops_.size() > 8) {
        // Widths asked for long ago: measured again if ever asked for again.
        std::vector<int> kept = std::move(tops);
        tops_.clear();
        return tops_[width] = std::move(kept);
    }
    return tops;
}

void RiskList::forgetRowTops()
{
    tops_.clear();
    layersWidths_.clear();
    measureWidths_.clear();
}

int RiskList::detailHeight(int width) const { return selectedRow_ ? detail_->heightForWidth(width) + rowSpacing : 0; }

int RiskList::rowTop(std::size_t row) const
{
    int top = rowTops(width())[row];
    if (selectedRow_ && row > *selectedRow_)
        top += detailHeight(width());
    return top;
}

QRect RiskList::rowRect(std::size_t row) const
{
    const std::vector<int>& tops = rowTops(width());
    return {0, rowTop(row), width(), tops[row + 1] - tops[row] - rowSpacing};
}

std::optional<std::size_t> RiskList::rowAt(QPoint point) const
{
    if (rows_.empty() || point.y() < 0)
        return std::nullopt;
    const std::vector<int>& tops = rowTops(width());
    int y = point.y();
    if (selectedRow_) {
        const int detailTop = tops[*selectedRow_ + 1];
        const int detailBottom = detailTop + detailHeight(width());
        if (y >= detailTop && y < detailBottom)
            return std::nullopt;
        if (y >= detailBottom)
            y -= detailHeight(width());
    }
    // The last row starting at or above y.
    const auto after = std::upper_bound(tops.begin(), tops.end(), y);
    if (after == tops.begin() || after == tops.end())
        return std::nullopt;
    const auto row = static_cast<std::size_t>(after - tops.begin() - 1);
    if (y >= tops[row + 1] - rowSpacing)
        return std::nullopt;
    return row;
}

int RiskList::heightForWidth(int width) const
{
    if (rows_.empty())
        return 0;
    return rowTops(width).back() - rowSpacing + detailHeight(width);
}

QSize RiskList::sizeHint() const { return {240, heightForWidth(std::max(width(), 240))}; }

void RiskList::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    lastPaintedRows_ = 0;
    if (rows_.empty())
        return;
    const QRect exposed = event->rect();
    // The first row that can reach the exposed area; the detail only pushes rows down.
    const std::vector<int>& tops = rowTops(width());
    const int from = std::max(0, exposed.top() - detailHeight(width()));
    std::size_t row = static_cast<std::size_t>(
        std::max<std::ptrdiff_t>(0, std::upper_bound(tops.begin(), tops.end(), from) - tops.begin() - 1));
    for (; row < rows_.size(); ++row) {
        const QRect rect = rowRect(row);
        if (rect.top() > exposed.bottom())
            break;
        if (!rect.intersects(exposed))
            continue;
        riskRow(row).paint(painter, rect, font(), palette(), devicePixelRatioF());
        ++lastPaintedRows_;
    }
}

void RiskList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    if (const auto row = rowAt(event->position().toPoint()))
        chooseRow(*row);
}

void RiskList::keyPressEvent(QKeyEvent* event)
{
    const bool up = event->key() == Qt::Key_Up;
    const bool down = event->key() == Qt::Key_Down;
    if ((!up && !down) || rows_.empty())
        return QWidget::keyPressEvent(event);
    std::size_t row = 0;
    if (selectedRow_)
        row = up ? (*selectedRow_ > 0 ? *selectedRow_ - 1 : 0) : std::min(*selectedRow_ + 1, rows_.size() - 1);
    if (selectedRow_ == row)
        return;
    chooseRow(row);
    // Keep the chosen row in view of the scroll area that holds the list.
    for (QWidget* ancestor = parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(ancestor)) {
            const QRect rect = rowRect(row);
            const QPoint centre = mapTo(scroll->widget(), rect.center());
            scroll->ensureVisible(centre.x(), centre.y(), 0, rect.height());
            break;
        }
    }
}

void RiskList::chooseRow(std::size_t row)
{
    if (onSelect_)
        onSelect_(riskAt(row));
}

void RiskList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeDetail();
    // The layouts above may have taken the list's height for another width: a page shown for the
    // first time is measured at the width it had while hidden, where no title wrapped. When the
    // rows at this width need another height, ask for it, or the last row loses its lower line.
    if (event->size().width() != event->oldSize().width() && height() != heightForWidth(width()))
        updateGeometry();
}

void RiskList::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        forgetRowTops();
        relayout();
    }
    QWidget::changeEvent(event);
}

void RiskList::placeDetail()
{
    if (!selectedRow_)
        return;
    const int top = rowTops(width())[*selectedRow_ + 1];
    detail_->setGeometry(0, top, width(), detail_->heightForWidth(width()));
}

void RiskList::relayout()
{
    updateGeometry();
    placeDetail();
}

} // namespace stratavue
