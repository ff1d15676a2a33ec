#pragma once

#include <QString>
#include <QWidget>

namespace stratavue {

// The short reminder of the scene's gestures in the view's bottom corner: a secondary caption-2
// text on a translucent capsule, wrapped to the width it is given. It takes no pointer input.
class SceneNavigationHint : public QWidget {
    Q_OBJECT

public:
    static constexpr int horizontalPadding = 8;
    static constexpr int verticalPadding = 4;

    explicit SceneNavigationHint(QWidget* parent = nullptr);

    // Fits the hint into at most `width` pixels, wrapping the text when it is longer.
    void fitWidth(int width);
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textRect(int width) const;

    QString text_;
};

} // namespace stratavue
