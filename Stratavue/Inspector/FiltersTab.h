#pragma once

#include "GcodeRender/SegmentFilter.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <span>
#include <vector>

namespace stratavue {

class InspectorToggle;

// One switch per family of segments (and the plate) over the bits of a segment filter.
// `filterChanged` carries every change made by the user; setFilter() shows one made elsewhere.
// GUI thread.
class FiltersTab final : public QWidget {
    Q_OBJECT

public:
    struct Entry {
        std::int64_t id = 0;
        std::int64_t option = 0; // the filter bits the switch sets or clears
        QString label;
    };

    // The switches in their order: perimeters, infill, supports, travels, skirt, prime tower,
    // plate.
    static std::span<const Entry> entries();
    // Whether every bit of `option` is set.
    static bool isOn(SegmentFilter filter, std::int64_t option) { return filter.contains(option); }
    // The filter with the option's bits added or removed.
    static SegmentFilter switched(SegmentFilter filter, std::int64_t option, bool on);

    explicit FiltersTab(SegmentFilter filter, QWidget* parent = nullptr);

    SegmentFilter filter() const { return filter_; }
    void setFilter(SegmentFilter filter);
    // The switch of an entry, by its id.
    InspectorToggle* toggle(std::int64_t id) const;

signals:
    void filterChanged(stratavue::SegmentFilter filter);

private:
    void showFilter();

    SegmentFilter filter_;
    std::vector<InspectorToggle*> toggles_;
};

} // namespace stratavue
