#include "Stratavue/Components/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace stratavue {

namespace {

QMargins frameMargins(const QWidget* window)
{
    if (window->isVisible()) {
        const QRect inner = window->geometry();
        const QRect outer = window->frameGeometry();
        return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                outer.bottom() - inner.bottom()};
    }
    // Before the window manager has framed the window: room for a usual title bar and border.
    const int border = 4;
    const int titleBar = std::max(30, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window));
    return {border, titleBar + border, border, border};
}

} // namespace

void placeWithinScreen(QWidget* window)
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = frameMargins(window);
    const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
    const QSize size = window->size().boundedTo(room).expandedTo(window->minimumSize());
    if (size != window->size())
        window->resize(size);
    QRect outer(QPoint(0, 0), size.grownBy(frame));
    outer.moveCenter(area.center());
    // A window larger than the area even at its minimum keeps its top-left corner on screen.
    outer.moveTopLeft(QPoint(std::max(outer.left(), area.left()), std::max(outer.top(), area.top())));
    window->move(outer.topLeft());
}

} // namespace stratavue
