/*
 * Paints one clickable recent document as a rounded card with an icon, a name and an optional
 * date. The name gets whatever width the others leave, and sizeHint(), nameWidth() and
 * paintEvent() share the same constants, so a change to the painted layout must be carried into
 * all three. Clicks come from QAbstractButton.
 */
#include "Stratavue/Welcome/RecentDocumentRow.h"

#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Components/ToneRole.h"

#include <QEnterEvent>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace stratavue {

namespace {

constexpr int rowIconSize = 18;
constexpr int horizontalPadding = 12;
constexpr int verticalPadding = 8;
constexpr int spacing = 10;
constexpr int minimumGap = 16;
constexpr qreal cornerRadius = 6;

} // namespace

RecentDocumentRow::RecentDocumentRow(QString path, QIcon icon, QString dateText, QWidget* parent)
    : QAbstractButton(parent), path_(std::move(path)), icon_(std::move(icon)), dateText_(std::move(dateText))
{
    setObjectName(QStringLiteral("recentDocumentRow"));
    setAccessibleName(fileName());
    setToolTip(path_.toHtmlEscaped());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

// An unchanged text costs no layout or repaint. A new one changes the preferred width as well as
// the room left for the name, hence both calls.
void RecentDocumentRow::setDateText(const QString& dateText)
{
    if (dateText == dateText_)
        return;
    dateText_ = dateText;
    updateGeometry();
    update();
}

QString RecentDocumentRow::fileName() const { return QFileInfo(path_).fileName(); }

QFont RecentDocumentRow::dateFont() const { return textFont(TextRole::caption, font()); }

// Room for the name once padding, icon, spacing and gap are taken off. A row 300 wide leaves 232,
// or 162 beside a date 70 wide. A very narrow row would go negative, so the result stops at 0.
int RecentDocumentRow::nameWidth() const
{
    int width = this->width() - 2 * horizontalPadding - rowIconSize - spacing - minimumGap;
    if (!dateText_.isEmpty())
        width -= QFontMetrics(dateFont()).horizontalAdvance(dateText_);
    return std::max(width, 0);
}

QString RecentDocumentRow::shownName() const
{
    return fontMetrics().elidedText(fileName(), Qt::ElideMiddle, nameWidth());
}

// The width at which nameWidth() equals the full name, so nothing is elided.
QSize RecentDocumentRow::sizeHint() const
{
    const int height = std::max(rowIconSize, fontMetrics().height()) + 2 * verticalPadding;
    int width =
        2 * horizontalPadding + rowIconSize + spacing + fontMetrics().horizontalAdvance(fileName()) + minimumGap;
    if (!dateText_.isEmpty())
        width += QFontMetrics(dateFont()).horizontalAdvance(dateText_);
    return {width, height};
}

// Leaves out name and date, 68 in all, so the row can shrink and elide its name instead of forcing
// the window wider.
QSize RecentDocumentRow::minimumSizeHint() const
{
    return {2 * horizontalPadding + rowIconSize + spacing + minimumGap, sizeHint().height()};
}

void RecentDocumentRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    // A card at rest, one step darker under the pointer or pressed.
    const ToneRole fill = hovered_ || isDown() ? ToneRole::hairline : ToneRole::fill;
    painter.fillPath(background, tone(fill, palette()));
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.drawPath(background);
    }

    const QRect content = rect().adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    // In a row 34 high the centre is y 16, so the icon starts at 16 - 9 + 1 = 8, with 8 free above
    // and below.
    const QRect iconRect(content.left(), content.center().y() - rowIconSize / 2 + 1, rowIconSize, rowIconSize);
    icon_.paint(&painter, iconRect);

    // QRect::right() is the last column inside the rectangle, hence the 1 before the spacing.
    const QRect nameRect(iconRect.right() + 1 + spacing, content.top(), nameWidth(), content.height());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownName());

    if (!dateText_.isEmpty()) {
        // Set only after the name is drawn, which needs the widget's own font that shownName()
        // measured with.
        painter.setFont(dateFont());
        painter.setPen(tone(ToneRole::secondary, palette()));
        painter.drawText(content, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, dateText_);
    }
}

void RecentDocumentRow::enterEvent(QEnterEvent* event)
{
    // paintEvent() picks the darker fill from this flag.
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RecentDocumentRow::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace stratavue
