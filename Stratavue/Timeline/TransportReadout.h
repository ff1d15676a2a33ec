#pragma once

#include <QString>
#include <QWidget>

namespace stratavue {

// Two right-aligned lines of the transport bar (a medium first line over a smaller, secondary
// second line) in a box of fixed width with tabular digits, so that new values, 60 times a
// second during a replay, repaint the box and never re-lay out the bar. Accessibility reads
// both lines as one element. GUI thread only.
class TransportReadout final : public QWidget {
    Q_OBJECT

public:
    // `minimumWidth`: the least width of the box, whatever its texts.
    explicit TransportReadout(int minimumWidth, QWidget* parent = nullptr);

    const QString& firstLine() const { return first_; }
    const QString& secondLine() const { return second_; }
    bool isFirstLineDimmed() const { return dimmed_; }
    // Repaints only when something changed; the size never changes here.
    void setLines(const QString& first, const QString& second, bool dimFirstLine = false);
    // Fixes the width to hold the widest of these texts (and the minimum width).
    void reserveWidth(const QStringList& firstSamples, const QStringList& secondSamples);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyFonts();
    int lineHeight(const QFont& font) const;

    int minimumWidth_;
    QFont firstFont_;
    QFont secondFont_;
    QString first_;
    QString second_;
    bool dimmed_ = false;
    QStringList firstSamples_;
    QStringList secondSamples_;
};

} // namespace stratavue
