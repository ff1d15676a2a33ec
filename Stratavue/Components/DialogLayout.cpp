#include "Stratavue/Components/DialogLayout.h"

#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Components/ToneRole.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>

#include <algorithm>

namespace stratavue {

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* secondaryLabel(const QString& text, QWidget* parent)
{
    QLabel* label = plainLabel(text, parent);
    setTone(label, ToneRole::secondary);
    return label;
}

QLabel* sectionTitle(const QString& text, QWidget* parent)
{
    QLabel* label = secondaryLabel(text, parent);
    label->setFont(textFont(TextRole::caption, label->font(), QFont::DemiBold));
    // Room above the cap height: the accent of a capital ("Éclairage") is drawn whole.
    label->setContentsMargins(0, 2, 0, 0);
    return label;
}

void fitHeightToContents(QWidget& window, int width)
{
    QLayout* contents = window.layout();
    if (contents == nullptr)
        return;
    contents->activate();
    const int wanted =
        contents->hasHeightForWidth() ? contents->totalHeightForWidth(width) : contents->totalSizeHint().height();
    const int height = std::max(wanted, contents->totalMinimumSize().height());
    if (height != window.height())
        window.resize(width, height);
}

int widthForWholeTitle(const QWidget& window)
{
    // Title bars draw their text in a bold face about the size of the interface's; beside it,
    // an icon and up to three buttons, each about as wide as the bar is high, and margins: room
    // for ten lines' height in all, whatever the theme.
    QFont titleFont = window.font();
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    return metrics.horizontalAdvance(window.windowTitle()) + 10 * metrics.height();
}

void keepTitleWhole(QMessageBox& box)
{
    // The button row spans the whole box and outlives the layout that the box rebuilds whenever
    // a text changes: its minimum width holds the box open.
    auto* buttons = box.findChild<QDialogButtonBox*>();
    if (buttons == nullptr)
        return;
    const QMargins margins = box.layout() != nullptr ? box.layout()->contentsMargins() : QMargins();
    buttons->setMinimumWidth(std::max(0, widthForWholeTitle(box) - margins.left() - margins.right()));
}

} // namespace stratavue
