/*
 * Builds one row in a fixed order: symbol, busy bar, sentence, gap, then whatever buttons a
 * derived banner appends.
 */
#include "Stratavue/Components/BannerFrame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

namespace stratavue {

BannerFrame::BannerFrame(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    // A child widget paints no background of its own by default, so the role below would not show
    // without this.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);

    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(16, 10, 16, 10);
    row_->setSpacing(12);

    symbol_ = new QLabel(this);
    row_->addWidget(symbol_, 0, Qt::AlignVCenter);

    busy_ = new QProgressBar(this);
    busy_->setRange(0, 0); // indeterminate
    busy_->setFixedSize(48, 8);
    busy_->setTextVisible(false);
    row_->addWidget(busy_, 0, Qt::AlignVCenter);

    sentence_ = new QLabel(this);
    sentence_->setTextFormat(Qt::PlainText);
    // The only stretch in the row: the sentence takes the spare width and pushes the buttons to
    // the far end.
    row_->addWidget(sentence_, 1, Qt::AlignVCenter);
    row_->addSpacing(8);
}

void BannerFrame::addButton(QWidget* button) { row_->addWidget(button, 0, Qt::AlignVCenter); }

} // namespace stratavue
