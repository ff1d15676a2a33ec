#include "Stratavue/Scene/SceneGestures.h"

#include <QEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <QWidget>

namespace stratavue {

SceneGestures::SceneGestures(QWidget& view) : QObject(&view), view_(view)
{
    view_.setMouseTracking(true);
    view_.installEventFilter(this);
}

void SceneGestures::setHandlers(Handlers handlers) { handlers_ = std::move(handlers); }

bool SceneGestures::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &view_ || !handlers_) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    // Presses and releases also reach the view, which tells when an interaction starts and ends.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        press(static_cast<const QMouseEvent&>(*event));
        return false;
    case QEvent::MouseButtonRelease:
        if (static_cast<const QMouseEvent&>(*event).buttons() == Qt::NoButton) {
            lastDragPoint_.reset();
        }
        return false;
    case QEvent::MouseMove:
        move(static_cast<const QMouseEvent&>(*event));
        return true;
    case QEvent::Leave:
        hide();
        return false;
    case QEvent::Wheel:
        wheel(static_cast<const QWheelEvent&>(*event));
        return true;
    case QEvent::NativeGesture:
        pinch(static_cast<const QNativeGestureEvent&>(*event));
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

QSizeF SceneGestures::viewSize() const { return QSizeF(view_.size()); }

void SceneGestures::hide() const
{
    if (handlers_->onHover) {
        handlers_->onHover(std::nullopt, viewSize());
    }
}

void SceneGestures::press(const QMouseEvent& event)
{
    hide();
    lastDragPoint_ = event.position();
    // Qt reports the second click of a double click as its own event; a third click is a plain press again.
    if (event.type() == QEvent::MouseButtonDblClick && event.button() == Qt::LeftButton && handlers_->onRecenter) {
        handlers_->onRecenter();
    }
}

void SceneGestures::move(const QMouseEvent& event)
{
    const Qt::MouseButtons buttons = event.buttons();
    if (buttons == Qt::NoButton) {
        lastDragPoint_.reset();
        // Hover follows the pointer only in the active window, as a tracking area of the key window would.
        if (view_.isActiveWindow() && handlers_->onHover) {
            handlers_->onHover(event.position(), viewSize());
        }
        return;
    }
    const QPointF point = event.position();
    const QPointF delta = lastDragPoint_ ? point - *lastDragPoint_ : QPointF();
    lastDragPoint_ = point;
    hide();
    const glm::vec2 d(static_cast<float>(delta.x()), static_cast<float>(delta.y()));
    const bool panModifier = (event.modifiers() & (Qt::ShiftModifier | Qt::AltModifier)) != 0;
    const bool pans = (buttons & Qt::LeftButton) ? panModifier : true;
    const auto& action = pans ? handlers_->onPan : handlers_->onOrbit;
    if (action) {
        action(d);
    }
}

void SceneGestures::wheel(const QWheelEvent& event) const
{
    hide();
    // Devices that report pixels (touchpads on some platforms) give points; the others only notches,
    // which count as lines of pointsPerLine points.
    const bool precise = !event.pixelDelta().isNull();
    const QPointF points =
        precise ? QPointF(event.pixelDelta()) : QPointF(event.angleDelta()) / angleDeltaPerNotch * pointsPerLine;
    if (event.modifiers() & Qt::ShiftModifier) {
        if (handlers_->onPan) {
            handlers_->onPan(glm::vec2(static_cast<float>(points.x()), static_cast<float>(points.y())));
        }
        return;
    }
    if (handlers_->onZoom) {
        handlers_->onZoom(static_cast<float>(points.y()) / pointsPerLine);
    }
}

void SceneGestures::pinch(const QNativeGestureEvent& event) const
{
    if (event.gestureType() != Qt::ZoomNativeGesture) {
        return;
    }
    hide();
    if (handlers_->onZoom) {
        handlers_->onZoom(static_cast<float>(event.value()) * stepsPerMagnification);
    }
}

} // namespace stratavue
