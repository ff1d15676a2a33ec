#pragma once

namespace stratavue {

// A vertex shader for one triangle that covers the viewport, made from gl_VertexID alone (three
// vertices drawn with an empty vertex array); it passes v_uv, 0 to 1 across the viewport.
inline constexpr const char* fullScreenTriangleVertexShader = R"(#version 330 core
out vec2 v_uv;
void main() {
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    v_uv = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

} // namespace stratavue
