#pragma once

#include <QLabel>

namespace stratavue {

// A one-line plain-text label that shortens its text in the middle to the width it is given, so
// that both ends of a file name stay readable. GUI thread only.
class MiddleElidedLabel final : public QLabel {
    Q_OBJECT
public:
    explicit MiddleElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    // The whole text; text() is what is shown.
    const QString& fullText() const { return fullText_; }
    void setFullText(const QString& text);

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    QString fullText_;
};

} // namespace stratavue
