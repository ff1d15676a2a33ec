/*
 * Builds one line of the plan as a symbol, a text and a remove button laid out left to right. The
 * constructor does all the work and the content is not updated afterwards, so a changed insertion
 * needs a new row. A click on the button only reports the insertion through removeRequested; the
 * row does not change the plan itself.
 */
#include "Stratavue/LayerEdit/LayerEditRow.h"

#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/LayerEdit/LayerEditStrings.h"
#include "Stratavue/Model/AppStrings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace stratavue {

namespace {

constexpr int symbolSize = 16;

} // namespace

LayerEditRow::LayerEditRow(const LayerInsertion& insertion, QWidget* parent) : QWidget(parent), insertion_(insertion)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* symbol = new QLabel(this);
    symbol->setObjectName(QStringLiteral("symbol"));
    symbol->setPixmap(symbolPixmap(symbolName(insertion.action), QSize(symbolSize, symbolSize),
                                   palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
    // The text beside the symbol already names the action, so the symbol carries no accessible
    // name of its own.
    symbol->setAccessibleName(QString());
    symbol->setFixedSize(symbolSize, symbolSize);
    layout->addWidget(symbol, 0, Qt::AlignVCenter);

    // The stored layer is a zero-based index, so index 4 is shown as layer 5.
    text_ = new QLabel(AppStrings::layerEditRow(insertion.layer + 1, AppStrings::title(insertion.action)), this);
    text_->setObjectName(QStringLiteral("rowText"));
    text_->setTextFormat(Qt::PlainText);
    layout->addWidget(text_, 0, Qt::AlignVCenter);
    layout->addStretch();

    remove_ = new QToolButton(this);
    remove_->setObjectName(QStringLiteral("removeButton"));
    remove_->setIcon(buttonSymbolIcon(u"minus.circle"));
    remove_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    remove_->setAutoRaise(true);
    // Tool tips detect rich text by themselves, so the text is escaped to keep its characters from
    // acting as markup.
    remove_->setToolTip(AppStrings::layerEditRemove().toHtmlEscaped());
    remove_->setAccessibleName(AppStrings::layerEditRemove());
    layout->addWidget(remove_, 0, Qt::AlignVCenter);
    // The signal refers to the row's own copy, so it does not dangle when a receiver erases the
    // plan's entry.
    connect(remove_, &QToolButton::clicked, this, [this] { emit removeRequested(insertion_); });
}

QString LayerEditRow::symbolName(const LayerInsertion::Action& action)
{
    return action.isFilamentChange() ? QStringLiteral("arrow.triangle.2.circlepath") : QStringLiteral("pause.circle");
}

} // namespace stratavue
