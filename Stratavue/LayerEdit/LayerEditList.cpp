/*
 * Mirrors the model's insertions as a column of rows, or shows a note when there are none. Rows
 * aren't updated in place: rebuild() replaces them all at construction and at each
 * insertionsChanged signal, then sets the height of the scroll area. A row's remove request goes
 * straight to the model, whose signal can bring rebuild() back while that row is still handling
 * the click.
 */
#include "Stratavue/LayerEdit/LayerEditList.h"

#include "Stratavue/Components/TextRole.h"
#include "Stratavue/LayerEdit/LayerEditRow.h"
#include "Stratavue/LayerEdit/LayerEditStrings.h"
#include "Stratavue/LayerEdit/LayerEditViewModel.h"
#include "Stratavue/Model/AppStrings.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace stratavue {

LayerEditList::LayerEditList(LayerEditViewModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    empty_ = new QLabel(AppStrings::layerEditEmpty(), this);
    empty_->setObjectName(QStringLiteral("emptyNote"));
    empty_->setTextFormat(Qt::PlainText);
    empty_->setWordWrap(true);
    empty_->setFont(textFont(TextRole::caption, empty_->font()));
    empty_->setForegroundRole(QPalette::PlaceholderText);
    empty_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    layout->addWidget(empty_);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_ = new QWidget(scroll_);
    rowsLayout_ = new QVBoxLayout(content_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(6);
    rowsLayout_->addStretch();
    scroll_->setWidget(content_);
    layout->addWidget(scroll_);

    connect(&model_, &LayerEditViewModel::insertionsChanged, this, &LayerEditList::rebuild);
    rebuild();
}

void LayerEditList::rebuild()
{
    // A row may be the one whose remove button is being clicked: it goes once that returns.
    for (LayerEditRow* row : rows_) {
        row->hide();
        // Taken out now although deletion comes later: the insert positions below count from 0 and
        // expect just the stretch in the layout.
        rowsLayout_->removeWidget(row);
        row->deleteLater();
    }
    // Pointers obtained earlier from rows() now refer to widgets awaiting deletion and must not be
    // kept.
    rows_.clear();
    for (const LayerInsertion& insertion : model_.insertions()) {
        auto* row = new LayerEditRow(insertion, content_);
        connect(row, &LayerEditRow::removeRequested, &model_, &LayerEditViewModel::remove);
        // The number of rows so far is the next free position, which keeps the stretch last: the
        // first row goes to 0, the second to 1.
        rowsLayout_->insertWidget(static_cast<int>(rows_.size()), row);
        // Made after the list was shown: it must be shown before the layout measures it.
        row->show();
        rows_.append(row);
    }
    const bool empty = rows_.isEmpty();
    empty_->setVisible(empty);
    scroll_->setVisible(!empty);
    content_->adjustSize();
    const int rowsHeight = content_->sizeHint().height();
    // Rows needing 90 pixels get 90; rows needing 300 get 220 and scroll.
    scroll_->setFixedHeight(std::min(rowsHeight, maximumRowsHeight));
    // Sent after every rebuild, even if the height came out the same.
    emit heightChanged();
}

} // namespace stratavue
