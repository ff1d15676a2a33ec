/*
 * Generates a print layer by layer from a set of parameters, either as a PrintJob or as G-code
 * text. LayerMaker lays one layer's segments within a fixed budget, and writeLayer turns them into
 * lines, or only counts the lines, so that source line numbers agree between the two results. A
 * layer depends on nothing but the parameters and its index, which lets job() build layers in
 * parallel and gcode() stop as soon as its limit is reached. The only order that matters between
 * layers is the running line number and start time, which job() sums in a sequential pass.
 */
#include "bench/support/SyntheticPrint.h"

#include <glm/geometric.hpp>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <string_view>
#include <vector>

namespace stratavue::bench {
namespace {

constexpr float fullTurn = 6.2831853f;
constexpr float lineWidth = Segment::defaultLineWidth;
constexpr float filamentArea = 2.4052818f; // mm², 1.75 mm filament
constexpr float retractionLength = 0.8f;

// Feedrates are in mm per minute, as G-code's F word takes them: 1800 is 30 mm/s.
constexpr float outerWallFeedrate = 1800.0f;
constexpr float innerWallFeedrate = 2700.0f;
constexpr float fuzzyWallFeedrate = 1500.0f;
constexpr float fastWallFeedrate = 6000.0f;
constexpr float infillFeedrate = 4800.0f;
constexpr float bridgeFeedrate = 1200.0f;
constexpr float supportFeedrate = 3000.0f;
constexpr float travelFeedrate = 9000.0f;
constexpr float liftFeedrate = 10800.0f;
constexpr float retractionFeedrate = 2100.0f;

// Lines before the first layer's; see writeHeader.
constexpr std::int64_t headerLineCount = 6;

// Deterministic noise in [0, 1) from the seed and a position in the print: the same numbers
// give the same print whatever order the layers are made in.
float noise(std::uint32_t seed, std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    std::uint32_t h = seed * 0x9E3779B9u ^ a * 0x85EBCA6Bu ^ b * 0xC2B2AE35u ^ c * 0x27D4EB2Fu;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    // Only the top 24 bits are kept, which a float holds exactly, so the largest result is
    // 16777215/16777216. Converting all 32 bits could round up to 1.
    return float(h >> 8) / 16777216.0f;
}

float layerZ(const SyntheticPrint& print, int index) { return print.layerHeight * float(index + 1); }

// Places the parts row by row on a nearly square grid whose middle is print.centre. Five parts
// give 3 columns and 2 rows, with part 4 in column 1 of row 1; a single part lands on the centre
// itself.
glm::vec2 partCentreOf(const SyntheticPrint& print, int part)
{
    const int parts = std::max(print.objects, 1);
    const int columns = int(std::ceil(std::sqrt(float(parts))));
    const int rows = (parts + columns - 1) / columns;
    const float pitch = print.size + print.spacing;
    return print.centre + pitch * glm::vec2(float(part % columns) - 0.5f * float(columns - 1),
                                            float(part / columns) - 0.5f * float(rows - 1));
}

struct BuiltLayer {
    std::vector<Segment> segments;
    std::vector<std::uint32_t> retracting; // indices of the travels that retract, ascending
    std::int64_t lineCount = 0;            // lines of the layer's text
};

// Builds the segments of one layer, joined end to end: at_ is where the last one ended and the
// next begins. The drawing methods take `end`, the segment count at which the current part must
// stop, and go through add(), which drops whatever would pass it. An instance serves one make()
// call, since that moves the segments out.
class LayerMaker {
public:
    LayerMaker(const SyntheticPrint& print, int index)
        : p_(print), index_(index), z_(layerZ(print, index)),
          lean_(print.overhangs && index > print.layerCount / 2 ? 0.02f * float(index - print.layerCount / 2) : 0.0f),
          fastWalls_(print.overhangs && index % 40 == 39)
    {}

    // Fills the layer with exactly `total` segments: the lift, the parts' shares and the way home,
    // which is why the total is at least 3.
    BuiltLayer make()
    {
        const std::size_t total = std::size_t(std::max(p_.segmentsPerLayer, 3));
        const int parts = std::max(p_.objects, 1);
        segments_.reserve(total);
        // Up from where the layer below ended, over the first part's centre; the first layer
        // starts where homing left the head.
        const glm::vec2 home = partCentre(0);
        const glm::vec2 liftedAt = index_ == 0 ? glm::vec2(0.0f) : home;
        // Starting one layer height lower makes the first segment a purely vertical lift on layers
        // above the first.
        at_ = glm::vec3(liftedAt, z_ - p_.layerHeight);
        // The lift keeps the tool the layer below ended with.
        tool_ = index_ == 0 ? 0 : std::uint16_t((parts - 1) % std::max(p_.tools, 1));
        add(liftedAt, SegmentKind::travel, liftFeedrate, total);
        const std::size_t shared = total - 2; // the lift and the way home
        for (int part = 0; part < parts; ++part) {
            tool_ = std::uint16_t(part % std::max(p_.tools, 1));
            // Ends are computed cumulatively, so rounding loses no segment. For 6000 segments and
            // 4 parts, 5998 are shared and the ends are 1500, 3000, 4499 and 5999.
            const std::size_t end = 1 + shared * std::size_t(part + 1) / std::size_t(parts);
            // When infill stops at its line limit with budget left, the part is drawn over again
            // from its walls; the bridge and support come on the first pass only.
            for (bool first = true; segments_.size() < end; first = false) {
                const std::size_t before = segments_.size();
                walls(part, end);
                if (first && p_.overhangs) {
                    analysisFeatures(part, end);
                }
                infill(part, end);
                if (segments_.size() == before) {
                    travel(partCentre(part) + glm::vec2(0.5f, 0.0f), end); // nothing fits: never loop empty
                }
            }
        }
        // The parts stop at total - 1, so one place is left for this move. Ending over the first
        // part is what the next layer's starting point relies on.
        add(home, SegmentKind::travel, travelFeedrate, total);
        BuiltLayer built;
        built.segments = std::move(segments_);
        built.retracting = retractingTravels(built.segments);
        return built;
    }

private:
    glm::vec2 partCentre(int part) const { return partCentreOf(p_, part); }

    float roundRadius(int loop) const
    {
        // With size 40 and wander 5, the outermost radius swings between 15 and 25 mm as the
        // layers rise.
        return 0.5f * p_.size + p_.wander * std::sin(0.01f * float(index_)) - float(loop) * lineWidth;
    }

    // Point of wall loop `loop` (0 outermost) at `t` ∈ [0, 1) of the way round, and the outward normal there.
    std::pair<glm::vec2, glm::vec2> outline(int part, int loop, float t) const
    {
        const glm::vec2 c = partCentre(part);
        if (p_.footprint == SyntheticPrint::Footprint::round) {
            const float angle = t * fullTurn;
            const glm::vec2 direction(std::cos(angle), std::sin(angle));
            const float lobes = p_.wander > 0.0f ? 1.0f + 0.15f * std::cos(4.0f * angle) : 1.0f;
            glm::vec2 point = c + roundRadius(loop) * lobes * direction;
            // Only the half facing +x is pushed out, in proportion to how far it faces that way,
            // so the outline stays closed.
            point.x += lean_ * std::max(0.0f, direction.x);
            return {point, direction};
        }
        const float h = 0.5f * p_.size - float(loop) * lineWidth;
        // The first corner is repeated at the end so that side 3 can interpolate towards
        // corners[side + 1].
        const glm::vec2 corners[5] = {c + glm::vec2(-h, -h), c + glm::vec2(h + lean_, -h), c + glm::vec2(h + lean_, h),
                                      c + glm::vec2(-h, h), c + glm::vec2(-h, -h)};
        const glm::vec2 normals[4] = {{0.0f, -1.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}};
        // The whole part of `along` picks the side and the rest the place on it: t = 0.375 gives
        // 1.5, halfway up the right side.
        const float along = t * 4.0f;
        const int side = std::clamp(int(along), 0, 3);
        const float f = along - float(side);
        return {corners[side] + (corners[side + 1] - corners[side]) * f, normals[side]};
    }

    void walls(int part, std::size_t end)
    {
        // The share is taken of one part's portion of the layer: 0.75 of 6000 segments over 4
        // parts is 1125 moves.
        const int fuzzyMoves =
            int(std::lround(p_.fuzzyShare * float(p_.segmentsPerLayer) / float(std::max(p_.objects, 1))));
        for (int loop = 0; loop < p_.wallLoops && segments_.size() < end; ++loop) {
            const bool fuzzy = loop == 0 && fuzzyMoves > 0;
            const int moves = std::max(fuzzy ? fuzzyMoves : p_.wallMoves, 1);
            const SegmentKind kind = loop == 0 ? SegmentKind::perimeterOuter : SegmentKind::perimeterInner;
            const float feedrate = fastWalls_  ? fastWallFeedrate
                                   : fuzzy     ? fuzzyWallFeedrate
                                   : loop == 0 ? outerWallFeedrate
                                               : innerWallFeedrate;
            const glm::vec2 start = outline(part, loop, 0.0f).first;
            travel(start, end);
            for (int k = 1; k <= moves; ++k) {
                // The last move returns to t = 0 exactly and gets no jitter, so the loop closes on
                // its starting point.
                auto [point, normal] = outline(part, loop, k == moves ? 0.0f : float(k) / float(moves));
                if (fuzzy && k < moves) {
                    const float jitter =
                        noise(p_.seed, std::uint32_t(index_), std::uint32_t(part), std::uint32_t(k)) - 0.5f;
                    // The noise is centred on zero, so a thickness of 0.3 moves a point at most
                    // 0.15 mm in or out.
                    point += normal * jitter * p_.fuzzyThickness;
                }
                add(point, kind, feedrate, end);
            }
        }
    }

    // A bridge out from the right side every 50 layers, and support under the leaning side.
    void analysisFeatures(int part, std::size_t end)
    {
        const glm::vec2 c = partCentre(part);
        const float h = 0.5f * p_.size;
        // These are layers 25, 75, 125 and so on. The bridge runs 35 mm out past the right edge.
        if (index_ % 50 == 25) {
            travel({c.x + h + lean_, c.y}, end);
            add({c.x + h + lean_ + 35.0f, c.y}, SegmentKind::bridge, bridgeFeedrate, end);
        }
        if (lean_ > 0.0f) {
            travel({c.x + h, c.y - h + 5.0f}, end);
            add({c.x + h + lean_, c.y + h - 5.0f}, SegmentKind::support, supportFeedrate, end);
        }
    }

    // Back-and-forth lines across the part inside its walls, from the first line again once the
    // last is laid.
    void infill(int part, std::size_t end)
    {
        const glm::vec2 c = partCentre(part);
        // Half the width left inside the walls. The floor of 0.5 keeps a part that its walls fill
        // from getting a zero or negative width.
        const float reach = std::max(p_.footprint == SyntheticPrint::Footprint::round
                                         ? roundRadius(p_.wallLoops) - 0.5f * lineWidth
                                         : 0.5f * p_.size - (float(p_.wallLoops) + 0.5f) * lineWidth,
                                     0.5f);
        const int lineCount = std::max(1, int(2.0f * reach / std::max(p_.infillSpacing, 0.01f)));
        const bool turned = p_.crossedInfill && index_ % 2 == 1;
        // u runs along a line and v across the lines; swapping them on odd layers turns the infill
        // by 90 degrees.
        const auto at = [&](float u, float v) { return turned ? c + glm::vec2(v, u) : c + glm::vec2(u, v); };
        // With no limit on lines per pass, infill uses up the rest of the part's budget.
        for (int n = 0; segments_.size() < end && (p_.linesPerPass <= 0 || n < p_.linesPerPass); ++n) {
            // Lines sit in the middle of equal strips: a reach of 20 with 10 lines gives -18, -14
            // and on to 18, then starts over at -18.
            const float v = -reach + 2.0f * reach * (float(n % lineCount) + 0.5f) / float(lineCount);
            // In a round part a line is a chord: with a reach of 20, the line at v = 12 has a half
            // length of 16. The lower bound keeps the root's argument positive.
            const float half = p_.footprint == SyntheticPrint::Footprint::round
                                   ? std::sqrt(std::max(reach * reach - v * v, 0.01f))
                                   : reach;
            // Alternating the direction starts a line on the side where the previous one ended, so
            // the joining move is short.
            const float direction = n % 2 == 0 ? 1.0f : -1.0f;
            // A 30 mm line with moves of 7.5 mm gets 4; with moves of 100 mm the quotient rounds
            // to 0 and is raised to 1.
            const int moves = std::max(1, int(std::lround(2.0f * half / std::max(p_.infillMoveLength, 0.01f))));
            const glm::vec2 start = at(-half * direction, v);
            if (n == 0 || p_.travelBetweenLines) {
                travel(start, end);
            } else {
                // Without travels between lines, the step to the next line is extruded too and the
                // infill becomes one continuous path.
                add(start, SegmentKind::infill, infillFeedrate, end);
            }
            for (int k = 1; k <= moves; ++k) {
                const float u = -half * direction + 2.0f * half * direction * float(k) / float(moves);
                // The shifted seed keeps this noise apart from the wall jitter, and the segment
                // count gives successive moves different values. A positive spread only raises the
                // feedrate.
                const float spread = p_.infillFeedrateSpread *
                                     noise(p_.seed + 1u, std::uint32_t(index_), std::uint32_t(segments_.size()), 0u);
                add(at(u, v), SegmentKind::infill, infillFeedrate * (1.0f + spread), end);
            }
        }
    }

    void travel(glm::vec2 to, std::size_t end) { add(to, SegmentKind::travel, travelFeedrate, end); }

    // The one place where segments are appended. It keeps the path connected and the budget
    // respected, and may change the kind it was asked for.
    void add(glm::vec2 to, SegmentKind kind, float feedrate, std::size_t end)
    {
        // Returning before at_ changes keeps the path unbroken when moves are dropped.
        if (segments_.size() >= end) {
            return;
        }
        Segment s;
        s.from = at_;
        s.to = glm::vec3(to, z_);
        // With travelEvery at 25, extruding moves that fall on index 25, 50, 75 and so on become
        // travels. The end point is kept, so the shape leaves a gap but the path does not.
        if (p_.travelEvery > 0 && kind != SegmentKind::travel && segments_.size() % std::size_t(p_.travelEvery) == 0) {
            kind = SegmentKind::travel;
            feedrate = travelFeedrate;
        }
        // The count runs over all parts of the layer and leaves out moves just turned into
        // travels. A move made a bridge here keeps the infill feedrate.
        if (kind == SegmentKind::infill && p_.bridgeEvery > 0 && ++infillMoves_ % p_.bridgeEvery == 0) {
            kind = SegmentKind::bridge;
        }
        s.kind = kind;
        s.feedrate = feedrate;
        s.tool = tool_;
        // Filament length is the volume laid divided by the filament's cross-section: 10 mm of a
        // line with a 0.09 mm² section takes 0.9 / 2.405, about 0.374 mm. length() needs both end
        // points set above.
        s.extrusion = kind == SegmentKind::travel ? 0.0f : lineWidth * p_.layerHeight * s.length() / filamentArea;
        segments_.push_back(s);
        at_ = s.to;
    }

    // Picks the layer's first travels after the lift until the wanted number is reached; a layer
    // with fewer travels simply retracts less often.
    std::vector<std::uint32_t> retractingTravels(const std::vector<Segment>& segments) const
    {
        // Layer 0 counts as a spike layer too, since 0 divides evenly.
        const bool spike = p_.retractionSpikeEvery > 0 && index_ % p_.retractionSpikeEvery == 0;
        const std::size_t wanted = std::size_t(std::max(p_.retractionsPerLayer, 0) + (spike ? p_.retractionSpike : 0));
        std::vector<std::uint32_t> chosen;
        // The lift (move 0) never retracts: it only changes the height.
        for (std::size_t i = 1; i < segments.size() && chosen.size() < wanted; ++i) {
            if (segments[i].kind == SegmentKind::travel) {
                chosen.push_back(std::uint32_t(i));
            }
        }
        return chosen;
    }

    const SyntheticPrint& p_;
    int index_;
    float z_;
    float lean_;
    bool fastWalls_;
    std::uint16_t tool_ = 0;
    glm::vec3 at_{0.0f};
    std::vector<Segment> segments_;
    int infillMoves_ = 0;
};

// The names go into the ;TYPE: lines. writeLayer does not ask for travels, so they need no name
// here.
std::string_view featureName(SegmentKind kind)
{
    switch (kind) {
    case SegmentKind::perimeterOuter:
        return "External perimeter";
    case SegmentKind::perimeterInner:
        return "Perimeter";
    case SegmentKind::infill:
        return "Internal infill";
    case SegmentKind::bridge:
        return "Bridge infill";
    case SegmentKind::support:
        return "Support material";
    default:
        return "Custom";
    }
}

// Numbers as slicers write them: fixed decimals, no trailing zeros, no leading zero (".25").
void appendNumber(std::string& out, double value, int decimals)
{
    char digits[48];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals).ptr;
    std::string_view text(digits, std::size_t(end - digits));
    // Zeros are trimmed only behind a decimal point: 10.000 becomes 10, while 100 written with no
    // decimals must stay 100.
    if (text.find('.') != std::string_view::npos) {
        while (text.back() == '0') {
            text.remove_suffix(1);
        }
        if (text.back() == '.') {
            text.remove_suffix(1);
        }
    }
    if (text.starts_with("0.")) {
        text.remove_prefix(1);
    } else if (text.starts_with("-0.")) {
        // The sign is put out first and then "-0" is cut off, so -0.50 becomes -.5.
        out.push_back('-');
        text.remove_prefix(2);
    }
    out.append(text.empty() || text == "-" ? std::string_view("0") : text);
}

void writeHeader(const SyntheticPrint& print, std::string& out)
{
    // Settings in the header keep their leading zero, as slicers write them there.
    char height[32];
    const auto end =
        std::to_chars(height, height + sizeof height, double(print.layerHeight), std::chars_format::fixed, 3).ptr;
    std::string_view text(height, std::size_t(end - height));
    // Stops before the zero that follows the point: 0.200 becomes 0.2, but 1.000 becomes 1.0.
    while (text.size() > 1 && text.back() == '0' && text[text.size() - 2] != '.') {
        text.remove_suffix(1);
    }
    // The header must stay at headerLineCount lines, six line breaks in all, or the source line
    // numbers of later segments shift.
    out += "; generated by PrusaSlicer 2.7.1\n; layer_height = ";
    out += text;
    out += "\n; filament_type = PLA\nM83\nG90\nG28\n";
}

// The lines of one layer: written to `out`, or only counted when it is null. Numbers the
// segments' source lines from `firstLine` either way and returns the count of lines.
std::int64_t writeLayer(std::span<Segment> segments, std::span<const std::uint32_t> retracting, float z,
                        std::int64_t firstLine, std::string* out)
{
    std::int64_t line = firstLine;
    // The line number advances whether or not text is written, so counting and writing cannot
    // disagree. Lines must therefore go out through emit.
    const auto emit = [&](auto&& write) {
        if (out != nullptr) {
            write(*out);
            out->push_back('\n');
        }
        ++line;
    };
    emit([](std::string& o) { o += ";LAYER_CHANGE"; });
    emit([&](std::string& o) {
        o += ";Z:";
        appendNumber(o, z, 3);
    });
    // Feedrate and feature start afresh, so the first extruding move of a layer is preceded by its
    // ;TYPE: line.
    float feedrate = 0.0f;
    SegmentKind feature = SegmentKind::travel;
    // Starting from the lift's tool avoids a needless tool change. With 4 parts and 2 tools a
    // layer ends on tool 1, the next lifts with 1, and T0 comes before its first part.
    int tool = segments.empty() ? 0 : segments.front().tool;
    auto retraction = retracting.begin();
    for (std::size_t i = 0; i < segments.size(); ++i) {
        Segment& s = segments[i];
        // The first segment is the lift, written with Z alone.
        if (i == 0) {
            s.sourceLine = std::int32_t(line);
            emit([&](std::string& o) {
                o += "G1 Z";
                appendNumber(o, z, 3);
                o += " F";
                appendNumber(o, s.feedrate, 0);
            });
            feedrate = s.feedrate;
            continue;
        }
        // Travels leave the feature as it was, so walls resumed after a travel do not repeat the
        // ;TYPE: line.
        if (s.kind != SegmentKind::travel && s.kind != feature) {
            feature = s.kind;
            emit([&](std::string& o) { (o += ";TYPE:") += featureName(s.kind); });
        }
        if (int(s.tool) != tool) {
            tool = s.tool;
            emit([&](std::string& o) { (o += "T") += std::to_string(tool); });
        }
        // The indices ascend, so one cursor moving forward is enough to match them.
        const bool retracts = retraction != retracting.end() && *retraction == i;
        const auto retract = [&](float length) {
            emit([&](std::string& o) {
                o += "G1 E";
                appendNumber(o, length, 2);
                o += " F";
                appendNumber(o, retractionFeedrate, 0);
            });
            // The retraction's own F stays in force, so the next move sees a different feedrate
            // and writes its F again.
            feedrate = retractionFeedrate;
        };
        if (retracts) {
            retract(-retractionLength);
        }
        // Taken after the type, tool and retraction lines, so that it names the line of the move
        // itself.
        s.sourceLine = std::int32_t(line);
        emit([&](std::string& o) {
            o += "G1 X";
            appendNumber(o, s.to.x, 3);
            o += " Y";
            appendNumber(o, s.to.y, 3);
            if (s.kind != SegmentKind::travel) {
                o += " E";
                appendNumber(o, s.extrusion, 5);
            }
            // F holds until changed, so it is written only when it differs from the last one.
            if (s.feedrate != feedrate) {
                o += " F";
                appendNumber(o, s.feedrate, 0);
            }
        });
        feedrate = s.feedrate;
        if (retracts) {
            // Pushes the same length back in after the travel, so the pair adds no net filament.
            retract(retractionLength);
            ++retraction;
        }
    }
    return line - firstLine;
}

} // namespace

// A single outline whose radius drifts with height. At 100 segments a layer, the loop gets 97
// moves, some of which travelEvery turns into travels.
SyntheticPrint SyntheticPrint::wanderingLoop(int layerCount, int segmentsPerLayer, float layerHeight)
{
    SyntheticPrint print;
    print.layerCount = layerCount;
    print.segmentsPerLayer = segmentsPerLayer;
    print.layerHeight = layerHeight;
    print.footprint = Footprint::round;
    print.size = 40.0f;
    print.wander = 5.0f;
    print.wallLoops = 1;
    // The lift, the travel to the loop and the way home leave the rest of the layer to the loop.
    print.wallMoves = std::max(segmentsPerLayer - 3, 1);
    print.travelEvery = 25;
    print.durationSource = PrintJob::DurationSource::slicer;
    return print;
}

SyntheticPrint SyntheticPrint::islands(int layerCount, int segmentsPerLayer)
{
    SyntheticPrint print;
    print.layerCount = layerCount;
    print.segmentsPerLayer = segmentsPerLayer;
    print.footprint = Footprint::round;
    print.size = 40.0f;
    print.centre = {100.0f, 100.0f};
    print.wallLoops = 2;
    print.wallMoves = 32;
    // After 60 joined lines the part starts over with its two walls, so a large layer alternates
    // between walls and infill.
    print.linesPerPass = 60;
    print.travelBetweenLines = false;
    print.infillMoveLength = 100.0f; // each line one move
    return print;
}

// Works in three steps: build and count the layers in parallel, add up first lines and start times
// in order, then finish the layers in parallel with those numbers.
PrintJob SyntheticPrint::job() const
{
    const auto count = std::size_t(std::max(layerCount, 0));
    std::vector<BuiltLayer> built(count);
    // Tasks write only to their own slot of the presized vector, so no lock is needed.
    tbb::parallel_for(std::size_t(0), count, [&](std::size_t i) {
        built[i] = LayerMaker(*this, int(i)).make();
        // Counting from 0 with no text gives source lines relative to the layer, because the
        // lengths of the layers below are not yet known.
        built[i].lineCount = writeLayer(built[i].segments, built[i].retracting, layerZ(*this, int(i)), 0, nullptr);
    });

    std::vector<std::int64_t> firstLines(count);
    std::vector<Seconds> startTimes(count);
    std::int64_t line = headerLineCount + 1;
    double clock = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        firstLines[i] = line;
        line += built[i].lineCount;
        startTimes[i] = Seconds{clock};
        // A cycle of 3 on 10 seconds gives layers of 10, 11, 12, then 10 seconds again.
        clock += layerSeconds + (layerSecondsCycle > 0 ? double(int(i) % layerSecondsCycle) : 0.0);
    }

    PrintJob fields;
    fields.layers.resize(count);
    std::vector<BoundingBox> layerBounds(count);
    std::vector<double> layerFilament(count, 0.0);
    tbb::parallel_for(std::size_t(0), count, [&](std::size_t i) {
        std::vector<Segment>& segments = built[i].segments;
        for (Segment& s : segments) {
            std::int64_t number = s.sourceLine + firstLines[i];
            if (sourceLineLimit > 0) {
                number = (number - 1) % sourceLineLimit + 1;
            }
            s.sourceLine = std::int32_t(number);
            // Bounds and filament cover extruded moves only, so the lift from the origin and the
            // travels do not widen the print's box.
            if (s.kind != SegmentKind::travel) {
                layerBounds[i].expand(s.from);
                layerBounds[i].expand(s.to);
                layerFilament[i] += double(s.extrusion);
            }
        }
        Layer& layer = fields.layers[i];
        layer.z = double(layerZ(*this, int(i)));
        layer.startTime = startTimes[i];
        for (const std::uint32_t travel : built[i].retracting) {
            // Reads the segments, so it must come before they are moved into the layer below.
            // Retractions carry the start time of their layer.
            layer.retractions.push_back({segments[travel].from, retractionLength, startTimes[i]});
        }
        layer.segments = SegmentList(std::move(segments));
    });
    // Totals are added in layer order on one thread, so the floating-point sum is the same on
    // every run.
    for (std::size_t i = 0; i < count; ++i) {
        // A layer without extrusion has an empty box and must not take part in the union.
        if (!layerBounds[i].isEmpty()) {
            fields.bounds.expand(layerBounds[i].min);
            fields.bounds.expand(layerBounds[i].max);
        }
        fields.filamentLength += layerFilament[i];
    }
    fields.source = source;
    fields.filament.material = FilamentInfo::Material::pla;
    fields.estimatedDuration = Seconds{clock};
    fields.durationSource = durationSource;
    fields.layerHeight = double(layerHeight);
    fields.usedTools.clear();
    // Parts take tools in turn, so there are no more used tools than parts: 5 tools on 3 parts use
    // 0, 1 and 2. The result is at least one tool.
    for (int t = 0; t < std::clamp(std::min(tools, objects), 1, Segment::maxToolNumber + 1); ++t) {
        fields.usedTools.push_back(t);
    }
    return PrintJob::assembled(std::move(fields));
}

std::shared_ptr<const PrintJob> SyntheticPrint::sharedJob() const { return std::make_shared<const PrintJob>(job()); }

// Writes the layers one after another and stops after the first that reaches a limit, then trims
// the excess. Lines are numbered as in job() before any sourceLineLimit is applied.
std::string SyntheticPrint::gcode(GcodeLimit limit) const
{
    std::string text;
    // The extra 1 MiB leaves room for the last layer to run past the limit before the cut. An
    // unlimited size cannot be reserved.
    if (limit.bytes != std::numeric_limits<std::size_t>::max()) {
        text.reserve(limit.bytes + (std::size_t(1) << 20));
    }
    writeHeader(*this, text);
    std::int64_t line = headerLineCount + 1;
    std::string chunk;
    for (int i = 0; i < layerCount; ++i) {
        BuiltLayer built = LayerMaker(*this, i).make();
        chunk.clear();
        line += writeLayer(built.segments, built.retracting, layerZ(*this, i), line, &chunk);
        text += chunk;
        // line is the number of the next line, so line - 1 is how many are written.
        if (text.size() >= limit.bytes || std::size_t(line - 1) >= limit.lines) {
            break;
        }
    }
    // Cut at the end of the line that reaches either bound.
    std::size_t cut = text.size();
    if (text.size() > limit.bytes) {
        // The search begins at the last byte allowed. With a limit of 10, a line break at index 9
        // cuts at 10, and one at index 14 cuts at 15, so the text may pass the limit by part of a
        // line.
        cut = std::min(cut, text.find('\n', limit.bytes == 0 ? 0 : limit.bytes - 1) + 1);
    }
    if (std::size_t(line - 1) > limit.lines) {
        std::size_t at = 0;
        for (std::size_t n = 0; n < limit.lines && at < text.size(); ++n) {
            // Steps past one line break per round, so after limit.lines rounds `at` is the length
            // of that many lines; a limit of 0 leaves the text empty.
            at = text.find('\n', at) + 1;
        }
        cut = std::min(cut, at);
    }
    text.resize(cut);
    return text;
}

// Twelve million segments in a print 100 mm tall. The first part has 1499 segments a layer: 1126
// go to the fuzzy outer wall with its travel, 61 to the inner wall, and the remaining 312 to
// infill.
SyntheticPrint SyntheticPrint::bigPrint()
{
    SyntheticPrint print;
    print.layerCount = 2000;
    print.segmentsPerLayer = 6000;
    print.layerHeight = 0.05f;
    print.footprint = Footprint::round;
    print.size = 90.0f;
    print.objects = 4;
    print.wallLoops = 2;
    print.wallMoves = 60;
    print.fuzzyShare = 0.75f;
    print.fuzzyThickness = 0.3f;
    print.infillSpacing = 3.0f;
    print.infillMoveLength = 7.5f;
    print.crossedInfill = true;
    print.durationSource = PrintJob::DurationSource::slicer;
    return print;
}

} // namespace stratavue::bench
