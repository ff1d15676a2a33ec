/*
 * Builds a centred column, held in the middle by a stretch above and below, with a warning symbol,
 * a fixed title, a message and a button. The constructor leaves the message empty and setError
 * fills it from a ParseError. The button's click goes out as openAnotherRequested, so opening a
 * file is left to whoever connects to it.
 */
#include "Stratavue/Documents/FailureView.h"

#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Documents/DocumentsStrings.h"
#include "Stratavue/Model/AppStrings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace stratavue {

FailureView::FailureView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("failureView"));
    // A child widget is transparent by default; filling it keeps whatever lies behind from showing
    // through.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addStretch();

    auto* symbol = new QLabel(this);
    symbol->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(symbol);

    auto* title = new QLabel(AppStrings::failureTitle(), this);
    title->setObjectName(QStringLiteral("failureTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(textFont(TextRole::largeTitle, title->font()));
    layout->addWidget(title);

    // The message may carry a file name: plain text, wrapped.
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("failureMessage"));
    message_->setTextFormat(Qt::PlainText);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setForegroundRole(QPalette::PlaceholderText);
    message_->setMinimumWidth(320);
    message_->setMaximumWidth(480);
    // Centred by stretches, not by an alignment, so that the wrapped text gets its height.
    auto* row = new QHBoxLayout;
    row->addStretch();
    // With a factor of 1 against the zero of the side stretches, the message takes the width
    // first, up to its maximum of 480, and the sides share the rest.
    row->addWidget(message_, 1);
    row->addStretch();
    layout->addLayout(row);

    openAnother_ = new QPushButton(AppStrings::openAnotherFile(), this);
    openAnother_->setObjectName(QStringLiteral("openAnotherFile"));
    openAnother_->setDefault(true);
    layout->addSpacing(8);
    layout->addWidget(openAnother_, 0, Qt::AlignHCenter);
    layout->addStretch();

    connect(openAnother_, &QPushButton::clicked, this, &FailureView::openAnotherRequested);
}

// May be called again: the new text replaces the old.
void FailureView::setError(const ParseError& error) { message_->setText(AppStrings::message(error)); }

} // namespace stratavue
