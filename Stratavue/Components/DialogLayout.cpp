#include "Stratavue/Components/DialogLayout.h"

#include <QFrame>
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

QFrame* horizontalDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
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
