#pragma once

#include "GcodeCore/MotionKinematics.h"
#include "GcodeCore/PrintJob.h"

#include <stop_token>

namespace stratavue {

// The kinematic schedule computed in the background: on every core but one, so that the GUI
// thread keeps a core while a large print is re-timed. Throws Cancelled once stop is requested.
MotionKinematics::Schedule backgroundSchedule(const PrintJob& job, const MotionKinematics::Limits& limits,
                                              std::stop_token stop);

} // namespace stratavue
