#pragma once

#include "Stratavue/Scene/ColorLegend.h"

#include <QWidget>

#include <optional>
#include <vector>

namespace stratavue {

// The card over the scene that draws a ColorLegend: swatch rows and ramps in the caption-2 style on a
// translucent panel. It takes no pointer input. GUI thread only.
class ColorLegendCard : public QWidget {
    Q_OBJECT

public:
    static constexpr int padding = 10;
    static constexpr int rowSpacing = 6;
    static constexpr int swatchSpacing = 6;
    static constexpr int rampLabelSpacing = 3;
    static constexpr int rampHeight = 8;
    static constexpr qreal cornerRadius = 8.0;

    explicit ColorLegendCard(QWidget* parent = nullptr);

    // Shows `legend`; an equal legend changes nothing.
    void setLegend(const ColorLegend& legend);
    const std::optional<ColorLegend>& legend() const { return legend_; }
    const std::vector<ColorLegend::Row>& rows() const { return rows_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Side of a swatch and width of a ramp, scaled with the text size.
    int swatchSize() const;
    int rampWidth() const;
    int rowHeight(const ColorLegend::Row& row) const;
    int rowWidth(const ColorLegend::Row& row) const;

    std::optional<ColorLegend> legend_;
    std::vector<ColorLegend::Row> rows_;
};

} // namespace stratavue
