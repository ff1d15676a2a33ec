#pragma once

// The measures of the timeline, in points, and the pure functions that turn pointer
// positions into timeline fractions and back. Everything here is free of widgets so that
// the slider, its parts and the risk lane agree on one geometry.
namespace stratavue::TimelineGeometry {

inline constexpr double knobSize = 18;
inline constexpr double trackHeight = 6;
// Height of the slider's own frame: the knob fits it exactly.
inline constexpr double frameHeight = 18;
// Vertical distance from the track beyond which a drag slows down in proportion.
inline constexpr double fineScrubDistance = 24;

inline constexpr double tickWidth = 1;
inline constexpr double tickHeight = 8;
// The tick strip sits at the bottom of the frame, moved down by this much.
inline constexpr double tickDrop = 14;

inline constexpr double bubblePaddingX = 8;
inline constexpr double bubblePaddingY = 4;
inline constexpr double bubbleCornerRadius = 6;
// How far the bubble may overhang either end of the slider.
inline constexpr double bubbleOverhang = 8;
// Distance from the bubble's top to the slider's top.
inline constexpr double bubbleLift = 30;

inline constexpr double markWidth = 2;
// A mark stands this much taller than the track.
inline constexpr double markExtraHeight = 6;
// Hit padding on each side of a mark: the hit area is 12 points wide.
inline constexpr double markHitPadding = 5;

// Width over which the knob's leading edge travels: max(1, width − knob).
double trackWidth(double width, double knob = knobSize);

// Distance from the slider's leading edge to the knob centre of a fraction (unclamped).
double knobCentre(double fraction, double trackWidth, double knob = knobSize);

// The fraction under a pointer at x from the leading edge, clamped to 0…1.
double fractionAt(double x, double trackWidth, double knob = knobSize);

// Factor applied to horizontal drag travel for a vertical translation dy:
// 24 / |dy| beyond 24 points, else 1.
double fineFactor(double verticalTranslation);

// The position of a drag that started at `origin`, for the pointer's total translation
// since the press (never accumulated step by step), clamped to 0…1.
double dragPosition(double origin, double horizontalTranslation, double verticalTranslation, double trackWidth);

// The layer named by a fraction when layers are spread uniformly over the timeline:
// f × max(count − 1, 0), rounded half away from zero.
int uniformLayerIndex(double fraction, int layerCount);

// One arrow-key or accessibility step: 1 / max(count − 1, 1).
double keyStep(int layerCount);

// The position one step in `direction` (−1 or +1) away, clamped to 0…1.
double steppedPosition(double position, double step, int direction);

// Leading edge of tick `index` of `count` in a strip `width` wide.
double tickLeft(int index, int count, double width, double knob = knobSize);

// Leading edge of a bubble `bubbleWidth` wide centred over the knob of `fraction`,
// overhanging either end of the slider by at most 8 points (the right-hand limit wins
// when the bubble is wider than the slider plus 16 points).
double bubbleLeft(double bubbleWidth, double fraction, double trackWidth, double knob = knobSize);

} // namespace stratavue::TimelineGeometry
