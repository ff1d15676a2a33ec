/*
 * Centres an icon, a title and a description between two equal stretches, and lets setLoading()
 * switch the same widgets between the empty and the loading wording.
 */
#include "Stratavue/Journal/JournalEmptyState.h"

#include "Stratavue/Components/DialogLayout.h"
#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Components/ToneRole.h"
#include "Stratavue/Journal/JournalStrings.h"
#include "Stratavue/Model/AppStrings.h"

#include <QLabel>
#include <QVBoxLayout>

namespace stratavue {

JournalEmptyState::JournalEmptyState(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("journalEmpty"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(8);
    layout->addStretch(1);

    auto* icon = new QLabel(this);
    // The palette and the pixel ratio are read once, here: the finished pixmap keeps this colour
    // and resolution.
    icon->setPixmap(
        symbolPixmap(u"book.closed", QSize(44, 44), solidTone(ToneRole::tertiary, palette()), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    layout->addSpacing(4);

    title_ = new QLabel(AppStrings::journalEmptyTitle(), this);
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    title_->setFont(textFont(TextRole::largeTitle, title_->font()));
    layout->addWidget(title_);

    description_ = secondaryLabel(AppStrings::journalEmptyDescription(), this);
    description_->setAlignment(Qt::AlignCenter);
    description_->setWordWrap(true);
    // A fixed measure, so that the wrapped lines get the height they need.
    description_->setFixedWidth(400);
    // The height is worked out for the same 400 as the width above; the two numbers must change
    // together.
    description_->setMinimumHeight(description_->heightForWidth(400));
    layout->addWidget(description_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void JournalEmptyState::setLoading(bool loading)
{
    // Each call sets both widgets in full, so calls may repeat or come in any order. A hidden
    // description takes no room in the layout, and the stretches centre the icon and title again.
    title_->setText(loading ? AppStrings::journalLoading() : AppStrings::journalEmptyTitle());
    description_->setVisible(!loading);
}

} // namespace stratavue
