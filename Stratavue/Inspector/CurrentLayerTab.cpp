/*
 * Lists the figures of the layer the replay has reached, or a notice when there is none. Each
 * progress signal and each showing of the tab leads to follow(), which decides cheaply whether
 * anything changed; only then does build() replace the whole content. The pair of built_ and
 * shownLayer_ records what is on screen, and follow() relies on it to skip work.
 */
#include "Stratavue/Inspector/CurrentLayerTab.h"

#include "Stratavue/Components/DialogLayout.h"
#include "Stratavue/Components/Divider.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Inspector/InspectorRow.h"
#include "Stratavue/Inspector/InspectorStrings.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/PrintSummaryTexts.h"
#include "Stratavue/Player/PlaybackViewModel.h"
#include "Stratavue/Player/PlayerController.h"

#include <QLabel>
#include <QVBoxLayout>

namespace stratavue {

namespace {

// Bounds of 1800 and 3000 per minute read as 30 to 50 mm/s, while 1790 and 1810 both round to 30
// and read as a single speed. A layer without a range gets its own text.
QString speedText(const Layer& layer, const QLocale& locale)
{
    const auto range = layer.extrusionFeedrateRange();
    if (!range) {
        return AppStrings::noExtrusionInLayer();
    }
    // G-code gives feed rates per minute; people, slicers and the transport bar read mm/s.
    const QString lower = groupedInteger(roundedWhole(range->lowerBound / 60.0), locale);
    const QString upper = groupedInteger(roundedWhole(range->upperBound / 60.0), locale);
    // Compared as shown, so bounds that round alike read as one speed.
    if (lower == upper) {
        return AppStrings::feedrateSingle(lower);
    }
    return AppStrings::feedrateRange(lower, upper);
}

} // namespace

std::optional<std::vector<CurrentLayerTab::Row>> CurrentLayerTab::rows(const PrintJob& job, int layerIndex,
                                                                       const QLocale& locale)
{
    // The sign is tested first, because a negative index cast to an unsigned type would become a
    // huge number.
    if (layerIndex < 0 || static_cast<std::size_t>(layerIndex) >= job.layers.size()) {
        return std::nullopt;
    }
    const Layer& layer = job.layers[static_cast<std::size_t>(layerIndex)];
    // The position shown comes from the layer's id, not from the index, and is counted from one;
    // the id is widened to 64 bits before the addition so that it cannot overflow.
    return std::vector<Row>{
        {AppStrings::layerLabel(),
         AppStrings::layerPosition(std::int64_t{layer.id} + 1, static_cast<std::int64_t>(job.layers.size()))},
        {AppStrings::layerHeightLabel(), AppStrings::millimetres(decimalText(layer.z, 2, locale))},
        {AppStrings::layerSpeedLabel(), speedText(layer, locale)},
        {AppStrings::layerRetractionsLabel(),
         groupedInteger(static_cast<std::int64_t>(layer.retractions.size()), locale)},
        {AppStrings::summarySegments(), groupedInteger(static_cast<std::int64_t>(layer.segments.size()), locale)},
    };
}

CurrentLayerTab::CurrentLayerTab(PlayerController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller)
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // progressChanged fires on every tick while playing; follow() only compares a layer index.
    connect(&controller_.playback(), &PlaybackViewModel::progressChanged, this, &CurrentLayerTab::follow);
    // The tab is not yet visible here, but built_ is still false, so the first content is built
    // all the same.
    follow();
}

// Qt already counts the widget as visible when this event arrives, so follow() gets past its check
// for a hidden tab and picks up any layer change missed meanwhile.
void CurrentLayerTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    follow();
}

void CurrentLayerTab::follow()
{
    // A hidden tab builds nothing; showing it catches up.
    if (built_ && !isVisible()) {
        return;
    }
    const PlaybackViewModel& playback = controller_.playback();
    const int index = playback.currentLayer();
    std::optional<int> layer;
    // An index outside the layers counts as no layer, for instance 0 in a job without layers.
    if (index >= 0 && static_cast<std::size_t>(index) < playback.job().layers.size()) {
        layer = index;
    }
    // The test of built_ matters: shownLayer_ starts empty, which equals "no layer", so without it
    // a job without layers would never get its notice.
    if (built_ && layer == shownLayer_) {
        return;
    }
    build(layer);
}

void CurrentLayerTab::build(std::optional<int> layer)
{
    // Deleting the old content also deletes its rows and takes it out of the layout; on the first
    // build the pointer is null and nothing happens.
    delete content_;
    content_ = new QWidget(this);
    auto* box = new QVBoxLayout(content_);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    const auto shown = layer ? rows(controller_.playback().job(), *layer) : std::nullopt;
    if (shown) {
        bool first = true;
        for (const Row& row : *shown) {
            // Dividers stand only between rows, so five rows get four.
            if (!first) {
                box->addWidget(makeDivider(content_));
            }
            first = false;
            box->addWidget(new InspectorRow(row.label, row.value, content_));
        }
    } else {
        QLabel* notice = secondaryLabel(AppStrings::noLayerSelected(), content_);
        notice->setObjectName(QStringLiteral("noLayerNotice"));
        notice->setFont(textFont(TextRole::callout, notice->font()));
        notice->setContentsMargins(0, 8, 0, 8);
        notice->setWordWrap(true);
        box->addWidget(notice);
    }
    layout_->addWidget(content_);
    content_->show(); // a child added to a shown tab stays hidden until asked
    shownLayer_ = shown ? layer : std::nullopt;
    built_ = true;
    // Emitted last, so that a receiver already reads the new shownLayer().
    emit layerShown();
}

} // namespace stratavue
