#include "Stratavue/Components/ScreenPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>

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

// Fits the window, frame included, within the area and centres it there.
void fit(QWidget* window, const QRect& area)
{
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

// Until the window manager has framed a window, its frame is a guess: once the real frame is
// known (the first move or resize after it), a window whose frame runs past the available area
// is fitted again with it. Then the watcher goes.
class FramedFit final : public QObject {
public:
    explicit FramedFit(QWidget* window) : QObject(window), window_(window)
    {
        window->installEventFilter(this);
        // A window manager that never frames the window (none at all) leaves it as placed.
        QTimer::singleShot(std::chrono::seconds(5), this, &QObject::deleteLater);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool moved = event->type() == QEvent::Move || event->type() == QEvent::Resize;
        if (watched == window_ && moved && window_->isVisible() && window_->frameGeometry() != window_->geometry()) {
            window_->removeEventFilter(this);
            deleteLater();
            QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
            if (screen && !screen->availableGeometry().contains(window_->frameGeometry()))
                fit(window_, screen->availableGeometry());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window_;
};

} // namespace

void placeWithinScreen(QWidget* window)
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    fit(window, screen->availableGeometry());
    if (!window->isVisible())
        new FramedFit(window);
}

} // namespace stratavue
