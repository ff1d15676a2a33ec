/*
 * Builds a column of title, divider and message once, in the constructor. The title and the widths
 * come from GcodePane, so a change there carries over to here.
 */
#include "Stratavue/Documents/GcodePaneFailure.h"

#include "Stratavue/Components/DialogLayout.h"
#include "Stratavue/Components/Divider.h"
#include "Stratavue/Documents/DocumentsStrings.h"
#include "Stratavue/Documents/GcodePane.h"
#include "Stratavue/Model/AppStrings.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace stratavue {

GcodePaneFailure::GcodePaneFailure(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("gcodePaneFailure"));
    setMinimumWidth(GcodePane::minimumWidth);
    setMaximumWidth(GcodePane::maximumWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The same title row as the pane's, so that the column reads as the pane that failed.
    QLabel* title = GcodePane::makeTitle(this);
    // The pane's header has these margins on its layout; here the label stands alone and carries
    // them itself.
    title->setContentsMargins(12, 8, 12, 8);
    layout->addWidget(title);

    layout->addWidget(makeDivider(this));

    message_ = secondaryLabel(AppStrings::gcodeTextUnreadable(), this);
    message_->setObjectName(QStringLiteral("gcodeTextUnreadable"));
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message_->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(message_);
    // Takes the spare height, so that the message stays directly under the divider.
    layout->addStretch(1);
}

// The same preferred width as the pane's, with the height left to the layout.
QSize GcodePaneFailure::sizeHint() const { return {GcodePane::idealWidth, QWidget::sizeHint().height()}; }

} // namespace stratavue
