#pragma once

#include <QObject>
#include <QPointF>
#include <QSizeF>

#include <glm/vec2.hpp>

#include <functional>
#include <optional>

class QWidget;
class QMouseEvent;
class QWheelEvent;
class QNativeGestureEvent;

namespace stratavue {

// Turns the pointer input of a scene view into its five camera actions, almost unchanged: plain
// drags orbit; Shift or Alt drags, right and middle drags and Shift with the wheel pan; the wheel and
// a pinch zoom; a double click recentres; pointer moves hover. It keeps no camera state and does no
// camera arithmetic. Installed as an event filter on the view, which it serves for its whole life.
// GUI thread only.
class SceneGestures : public QObject {
    Q_OBJECT

public:
    struct Handlers {
        std::function<void(glm::vec2)> onOrbit; // drag delta in points
        std::function<void(glm::vec2)> onPan;   // drag or scroll delta in points
        std::function<void(float)> onZoom;      // zoom steps, positive: closer
        std::function<void()> onRecenter;       // a double click
        // The pointer in the view (origin at the top left), or none to hide the bubble; and the view's size.
        std::function<void(std::optional<QPointF>, QSizeF)> onHover;
    };

    // Points of precise scrolling that make one zoom step; a wheel notch counts as one line of this size.
    static constexpr float pointsPerLine = 12.0f;
    // Steps per unit of pinch magnification.
    static constexpr float stepsPerMagnification = 12.0f;
    // Angle delta of one wheel notch, as Qt reports it.
    static constexpr float angleDeltaPerNotch = 120.0f;

    // Watches `view` (turning on its mouse tracking); events do nothing until handlers are set.
    explicit SceneGestures(QWidget& view);

    void setHandlers(Handlers handlers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hide() const;
    void press(const QMouseEvent& event);
    void move(const QMouseEvent& event);
    void wheel(const QWheelEvent& event) const;
    void pinch(const QNativeGestureEvent& event) const;
    QSizeF viewSize() const;

    QWidget& view_;
    std::optional<Handlers> handlers_;
    std::optional<QPointF> lastDragPoint_; // where the current drag was last reported
};

} // namespace stratavue
