#pragma once

#include <QColor>
#include <QPointer>
#include <QToolButton>

#include <QColorDialog>

namespace stratavue {

// A button filled with a colour that opens the colour chooser (without opacity) next to its
// window; `colorChosen` carries the colour the user accepts. GUI thread.
class ColorWell final : public QToolButton {
    Q_OBJECT

public:
    explicit ColorWell(const QColor& color, QWidget* parent = nullptr);

    const QColor& color() const { return color_; }
    // Shows a colour set elsewhere, without emitting `colorChosen`.
    void setColor(const QColor& color);
    // Opens the chooser on the current colour (window-modal, does not block).
    void choose();
    // The open chooser, if any.
    QColorDialog* dialog() const { return dialog_; }

signals:
    void colorChosen(const QColor& color);

private:
    void paintSwatch();

    QColor color_;
    QPointer<QColorDialog> dialog_;
};

} // namespace stratavue
