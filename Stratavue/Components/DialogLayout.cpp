#include "Stratavue/Components/DialogLayout.h"

#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Components/ToneRole.h"

#include <QLabel>
#include <QLayout>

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

} // namespace stratavue
