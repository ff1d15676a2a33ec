#pragma once

#include <QString>
#include <QWidget>

namespace stratavue {

// Why the view shows no print, centred over it: a secondary text on a translucent card, wrapped to
// the width it is given. It takes no pointer input.
class SceneEmptyNote : public QWidget {
    Q_OBJECT

public:
    static constexpr int padding = 12;
    static constexpr int widest = 420;

    explicit SceneEmptyNote(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    // Fits the note into at most `width` pixels (and `widest`), wrapping its text.
    void fitWidth(int width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

} // namespace stratavue
