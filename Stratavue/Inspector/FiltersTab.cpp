/*
 * Offers a column of switches, each tied to some bits of one segment filter. A switch moved by the
 * user changes filter_ and emits the result; a filter set from outside goes the other way, from
 * filter_ to the switches. The switches are stored in the order of entries(), and both directions
 * count on that.
 */
#include "Stratavue/Inspector/FiltersTab.h"

#include "Stratavue/Components/DialogLayout.h"
#include "Stratavue/Inspector/InspectorStrings.h"
#include "Stratavue/Inspector/InspectorToggle.h"
#include "Stratavue/Model/AppStrings.h"

#include <QLabel>
#include <QVBoxLayout>

namespace stratavue {

std::span<const FiltersTab::Entry> FiltersTab::entries()
{
    // Travels come before skirt and prime tower, and the plate, which is no kind of segment, last.
    static const std::vector<Entry> table{
        {0, SegmentFilter::perimeters, AppStrings::filterPerimeters()},
        {1, SegmentFilter::infill, AppStrings::filterInfill()},
        {2, SegmentFilter::supports, AppStrings::filterSupports()},
        {3, SegmentFilter::travels, AppStrings::filterTravels()},
        {4, SegmentFilter::skirt, AppStrings::filterSkirt()},
        {5, SegmentFilter::primeTower, AppStrings::filterPrimeTower()},
        {6, SegmentFilter::plate, AppStrings::filterPlate()},
    };
    return table;
}

// Works on its own copy and touches only the option's bits, so bits that no switch stands for
// survive.
SegmentFilter FiltersTab::switched(SegmentFilter filter, std::int64_t option, bool on)
{
    if (on) {
        filter.insert(option);
    } else {
        filter.remove(option);
    }
    return filter;
}

FiltersTab::FiltersTab(SegmentFilter filter, QWidget* parent) : QWidget(parent), filter_(filter)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QLabel* title = sectionTitle(AppStrings::filtersSectionTitle(), this);
    title->setContentsMargins(0, 0, 0, 4);
    layout->addWidget(title);
    for (const Entry& entry : entries()) {
        auto* toggle = new InspectorToggle(entry.label, isOn(filter_, entry.option), this);
        const std::int64_t option = entry.option;
        connect(toggle, &InspectorToggle::toggled, this, [this, option](bool on) {
            // Starts from the filter as it is at that moment, so successive changes add up. It is
            // stored before the signal goes out: a receiver that passes the same value back to
            // setFilter() ends at the early return there.
            const SegmentFilter next = switched(filter_, option, on);
            filter_ = next;
            emit filterChanged(next);
        });
        // The position here must match that in entries(), since showFilter() and toggle() use one
        // index for both.
        toggles_.push_back(toggle);
        layout->addWidget(toggle);
    }
}

void FiltersTab::setFilter(SegmentFilter filter)
{
    if (filter_ == filter) {
        return;
    }
    filter_ = filter;
    showFilter();
}

// Requires one switch per entry, which the constructor provides.
void FiltersTab::showFilter()
{
    const auto table = entries();
    for (std::size_t i = 0; i < table.size(); ++i) {
        toggles_[i]->setOn(isOn(filter_, table[i].option));
    }
}

// Searches by id rather than using it as an index, so the table may be reordered; an unknown id
// gives null.
InspectorToggle* FiltersTab::toggle(std::int64_t id) const
{
    const auto table = entries();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].id == id) {
            return toggles_[i];
        }
    }
    return nullptr;
}

} // namespace stratavue
