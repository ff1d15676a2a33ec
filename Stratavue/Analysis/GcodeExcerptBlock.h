#pragma once

#include "GcodeText/GcodeExcerpt.h"

#include <QStringList>
#include <QWidget>

#include <vector>

namespace stratavue {

// The numbered G-code lines of an excerpt in a small monospaced block, the target line
// highlighted; a line wider than the column wraps onto further rows under its number. GUI thread
// only.
class GcodeExcerptBlock final : public QWidget {
    Q_OBJECT
public:
    explicit GcodeExcerptBlock(QWidget* parent = nullptr);

    void setExcerpt(GcodeExcerpt excerpt);
    const GcodeExcerpt& excerpt() const { return excerpt_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // The rows drawn for each excerpt line in a block of `width`: a line longer than the column
    // wraps onto further rows rather than being cut.
    std::vector<QStringList> wrappedLines(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont codeFont() const;

    GcodeExcerpt excerpt_;
};

} // namespace stratavue
