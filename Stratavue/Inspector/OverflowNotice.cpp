/*
 * Lays out a warning line and a button that offers the detected printer. refresh() decides whether
 * there is something to offer, at construction and when the controller reports a change of printer
 * or detected printer; a click runs adoptDetectedPrinter(), which hands the detected printer to
 * the controller. The notice's own visibility is left to its owner.
 */
#include "Stratavue/Inspector/OverflowNotice.h"

#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Inspector/InspectorStrings.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Player/PlayerController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace stratavue {

namespace {

// A button reads a single & as the mark of a shortcut key and does not show it, so a name such as
// "A & B" must go in as "A && B".
QString escapedMnemonic(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

} // namespace

OverflowNotice::OverflowNotice(PlayerController& controller, QWidget* parent) : QWidget(parent), controller_(controller)
{
    const QFont caption = textFont(TextRole::caption, font());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* warning = new QWidget(this);
    auto* row = new QHBoxLayout(warning);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* symbol = new QLabel(warning);
    const int side = QFontMetrics(caption).height();
    symbol->setPixmap(symbolPixmap(u"exclamationmark.triangle", QSize(side, side), QColor(0xF0, 0x8C, 0x00),
                                   symbol->devicePixelRatioF()));
    auto* text = new QLabel(AppStrings::plateOverflow(), warning);
    text->setObjectName(QStringLiteral("overflowText"));
    text->setTextFormat(Qt::PlainText);
    text->setFont(caption);
    text->setWordWrap(true);
    row->addWidget(symbol, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    layout->addWidget(warning);

    adopt_ = new QPushButton(this);
    adopt_->setFont(caption);
    layout->addWidget(adopt_, 0, Qt::AlignLeft);
    connect(adopt_, &QPushButton::clicked, this, &OverflowNotice::adoptDetectedPrinter);

    connect(&controller_, &PlayerController::printerChanged, this, &OverflowNotice::refresh);
    connect(&controller_, &PlayerController::detectedPrinterChanged, this, &OverflowNotice::refresh);
    refresh();
}

void OverflowNotice::refresh()
{
    const auto& detected = controller_.detectedPrinter();
    // No offer without a detected printer, or when it is already the current one; the button then
    // keeps its old text, unseen.
    const bool offers = detected && *detected != controller_.printer();
    if (offers) {
        // The custom plate the file's bed gives is named after the file's printer.
        const QString name =
            detected->id == QStringLiteral("custom") ? detected->nameFor(controller_.job()) : detected->name;
        adopt_->setText(escapedMnemonic(AppStrings::plateUseDetected(name)));
    }
    adopt_->setVisible(offers);
}

void OverflowNotice::adoptDetectedPrinter()
{
    const auto detected = controller_.detectedPrinter();
    // The method is public, so it can be called while the button is hidden and no printer is
    // detected.
    if (!detected) {
        return;
    }
    controller_.selectPrinter(*detected);
}

} // namespace stratavue
