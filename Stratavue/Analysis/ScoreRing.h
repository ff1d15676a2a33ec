#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace stratavue {

// The analysis score as a ring gauge with the number in its centre, green, orange or red by the
// score; no score shows a dimmed red track and an em dash. A new score animates unless motion is
// reduced. GUI thread only.
class ScoreRing final : public QWidget {
    Q_OBJECT
public:
    explicit ScoreRing(QWidget* parent = nullptr);

    std::optional<int> score() const { return score_; }
    void setScore(std::optional<int> score);
    bool reduceMotion() const { return reduceMotion_; }
    // When set, a new score is shown at once.
    void setReduceMotion(bool reduce);

    // Red without a score, green from 80, orange from 50, red below.
    static QColor tint(std::optional<int> score);
    // The share of the ring drawn: score / 100, 0 without a score.
    static double fraction(std::optional<int> score);
    // The number shown: the score in the locale, or "—".
    static QString numberText(std::optional<int> score);

    // The font of the number in the centre, with digits of one width.
    QFont numberFont() const;
    // Width and height of the gauge and its line width, grown with the text size.
    int side() const;
    double strokeWidth() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    double scale() const;

    std::optional<int> score_;
    bool reduceMotion_ = false;
    double shownFraction_ = 0.0;
    double shownNumber_ = 0.0;
    double fromFraction_ = 0.0;
    double fromNumber_ = 0.0;
    QVariantAnimation* animation_ = nullptr;
};

} // namespace stratavue
