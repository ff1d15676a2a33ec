#pragma once

#include <QPointF>
#include <QString>
#include <QWidget>

#include <optional>

namespace stratavue {

// The small label that a scene view lays over its 3D view to name the layer under the pointer.
// The widget covers the whole view and never moves: it repaints only the bubble's old and new
// places, because moving a child of an OpenGL view would draw the whole view again. It takes no
// pointer input and is hidden from accessibility. GUI thread only.
class SceneHoverBubble : public QWidget {
    Q_OBJECT

public:
    struct Content {
        QString text;     // shown verbatim, as plain text
        QPointF location; // the bubble's centre x and the pointer's y, in the parent's top-left coordinates

        bool operator==(const Content&) const = default;
    };

    static constexpr int horizontalPadding = 8;
    static constexpr int verticalPadding = 4;
    static constexpr qreal cornerRadius = 6.0;
    static constexpr qreal lift = 22.0;      // above the pointer
    static constexpr qreal topMargin = 16.0; // the centre never comes closer to the parent's top

    explicit SceneHoverBubble(QWidget* parent);

    // Shows the content (placed as above) or hides the bubble; an equal content changes nothing.
    void setContent(const std::optional<Content>& content);
    const std::optional<Content>& content() const { return content_; }
    // Where the bubble's centre goes for a content.
    static QPointF centre(const Content& content);
    // The bubble's frame in this widget; empty while nothing is shown.
    QRect bubbleRect() const;
    bool isShowingBubble() const { return !bubbleRect().isEmpty(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Content> content_;
};

} // namespace stratavue
