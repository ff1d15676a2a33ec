/*
 * Gives a playback speed a short text id and a hash, both made from its kind and the one value
 * that kind uses.
 */
#include "Stratavue/Player/PlaybackSpeed.h"

#include <cmath>

namespace stratavue {

QString PlaybackSpeed::id() const
{
    if (kind == Kind::multiplier) {
        return QStringLiteral("x") + QString::number(multiplier);
    }
    // Whole seconds; the sub-second part is dropped.
    const double seconds = std::trunc(target.count());
    // Targets of 90.2 and 90.7 seconds both give "t90", though they compare unequal.
    return QStringLiteral("t") + QString::number(static_cast<long long>(seconds));
}

} // namespace stratavue

std::size_t std::hash<stratavue::PlaybackSpeed>::operator()(const stratavue::PlaybackSpeed& speed) const noexcept
{
    // The case first, then its payload.
    const std::size_t kind = speed.kind == stratavue::PlaybackSpeed::Kind::multiplier ? 0 : 1;
    const std::size_t payload = speed.kind == stratavue::PlaybackSpeed::Kind::multiplier
                                    ? std::hash<int>{}(speed.multiplier)
                                    : std::hash<double>{}(speed.target.count());
    // The product is taken before the xor, so a multiplier's payload passes through unchanged.
    return kind * 1000003u ^ payload;
}
