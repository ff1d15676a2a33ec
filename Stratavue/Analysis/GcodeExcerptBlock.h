#pragma once

#include "GcodeText/GcodeExcerpt.h"

#include <QWidget>

namespace stratavue {

// The numbered G-code lines of an excerpt in a small monospaced block, the target line
// highlighted; each line kept to one line and cut at its end. GUI thread only.
class GcodeExcerptBlock final : public QWidget {
    Q_OBJECT
public:
    explicit GcodeExcerptBlock(QWidget* parent = nullptr);

    void setExcerpt(GcodeExcerpt excerpt);
    const GcodeExcerpt& excerpt() const { return excerpt_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont codeFont() const;

    GcodeExcerpt excerpt_;
};

} // namespace stratavue
