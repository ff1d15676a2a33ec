#pragma once

#include <glm/vec3.hpp>

#include <vector>

namespace stratavue {

// Cuts a G2/G3 arc in the XY plane into chords that stay within 0.02 mm of the circle.
struct ArcTessellator {
    struct Arc {
        double i = 0.0; // centre offset from the start (absent words count as 0)
        double j = 0.0;
        bool offsetAbsent = true; // neither I nor J was given: the R form
        double r = 0.0;
        bool hasRadius = false;
        bool clockwise = true;
        glm::dvec3 start{0.0};
        glm::dvec3 end{0.0};
    };

    static constexpr int maximumPieces = 2'048;

    // The chord end points after the start, the last exactly `end`; only `end` when the arc is degenerate.
    static void points(const Arc& arc, std::vector<glm::dvec3>& out);
    static std::vector<glm::dvec3> points(const Arc& arc);
    // How many chords an arc of this radius and sweep (radians) needs.
    static int pieceCount(double radius, double sweep);
};

} // namespace stratavue
