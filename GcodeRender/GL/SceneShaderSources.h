/*
 * Holds the GLSL sources of the scene pass as string constants. The scene's vertex shader hands
 * the world position, the normal and the shadow-map position to its fragment shader, which adds an
 * ambient term and the lights' share. The two are linked by the names and types of these varyings,
 * so a change to one side has to be made on the other. The scale-up shader stands apart: it needs
 * a vertex stage that writes v_uv, and sets alpha to 1 whatever the frame holds.
 */
#pragma once

// The programs of the scene pass: lit or unlit surfaces shaded by up to four directional lights, one
// of them with a shadow map, and the scale-up of a reduced frame.
namespace stratavue::sceneShaders {

// The drop of a lower edge happens in mesh space, before u_model, so it follows the mesh's own z
// axis: with u_bandDepth 0.6 a lower vertex at z 2.0 is drawn at 1.4, while an upper one, w 0,
// stays. The shadow pass's depth shader has to shift vertices the same way, or shadows part from
// their walls. The lift changes the lookup position alone, not where the surface is drawn or lit.
inline constexpr const char* sceneVertexShader = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_normalEdge; // the normal, and 1 in w on a lower edge
uniform mat4 u_model;
uniform float u_bandDepth;
uniform vec3 u_shadowLift;
uniform mat3 u_normalMatrix;
uniform mat4 u_viewProjection;
uniform mat4 u_shadowMatrix;
out vec3 v_world;
out vec3 v_normal;
out vec4 v_shadow;
void main() {
    // A band standing for several layers reaches down to the lowest of them.
    vec4 world = u_model * vec4(a_position - vec3(0.0, 0.0, a_normalEdge.w * u_bandDepth), 1.0);
    v_world = world.xyz;
    v_normal = u_normalMatrix * a_normalEdge.xyz;
    // A band of a moving frame stands for the outside of the layers it covers, the parts of them the eye
    // and the light see: it takes its shadow from a little towards the light, out of the wall it lies in.
    v_shadow = u_shadowMatrix * (world + vec4(u_shadowLift, 0.0));
    gl_Position = u_viewProjection * world;
}
)";

// Light directions point towards the light and must have unit length, as they are used
// unnormalised; u_lightCount may not exceed 4. An index in u_shadowLight that the loop doesn't
// reach, such as -1, leaves the lights unshadowed. Roughness 0.5 gives alpha 0.25 and power 30;
// roughness 0.1 is raised to alpha 0.02, and its power of 4998 is capped at 2048. The explicit
// level in textureLod avoids implicit derivatives, which are undefined inside such branches.
inline constexpr const char* sceneFragmentShader = R"(#version 330 core
in vec3 v_world;
in vec3 v_normal;
in vec4 v_shadow;
uniform vec4 u_baseColor;
uniform float u_roughness;
uniform bool u_lit;
uniform bool u_twoSided;
uniform vec3 u_eye;
uniform float u_ambient;
uniform int u_lightCount;
uniform vec3 u_lightDirection[4];
uniform float u_lightRadiance[4];
uniform int u_shadowLight;
uniform float u_shadowBias;
uniform float u_shadowDistance;
uniform sampler2DShadow u_shadowMap;
out vec4 fragColor;

float shadowVisibility() {
    if (distance(v_world, u_eye) > u_shadowDistance) {
        return 1.0;
    }
    vec3 p = v_shadow.xyz / v_shadow.w;
    if (any(lessThan(p, vec3(0.0))) || any(greaterThan(p, vec3(1.0)))) {
        return 1.0;
    }
    // Four filtered comparisons half a texel apart soften the edge over two texels.
    vec2 texel = 0.5 / vec2(textureSize(u_shadowMap, 0));
    float depth = p.z - u_shadowBias;
    float sum = textureLod(u_shadowMap, vec3(p.xy + vec2(-texel.x, -texel.y), depth), 0.0) +
                textureLod(u_shadowMap, vec3(p.xy + vec2(texel.x, -texel.y), depth), 0.0) +
                textureLod(u_shadowMap, vec3(p.xy + vec2(-texel.x, texel.y), depth), 0.0) +
                textureLod(u_shadowMap, vec3(p.xy + vec2(texel.x, texel.y), depth), 0.0);
    return sum * 0.25;
}

void main() {
    vec3 albedo = u_baseColor.rgb;
    if (!u_lit) {
        fragColor = vec4(albedo, u_baseColor.a);
        return;
    }
    vec3 n = normalize(v_normal);
    vec3 v = normalize(u_eye - v_world);
    if (u_twoSided && dot(n, v) < 0.0) {
        n = -n;
    }
    float alpha = max(u_roughness * u_roughness, 0.02);
    float power = min(2.0 / (alpha * alpha) - 2.0, 2048.0);
    vec3 color = u_ambient * albedo;
    for (int i = 0; i < u_lightCount; ++i) {
        vec3 l = u_lightDirection[i];
        float nDotL = dot(n, l);
        if (nDotL <= 0.0) {
            continue;
        }
        vec3 h = normalize(l + v);
        float fresnel = 0.04 + 0.96 * pow(1.0 - max(dot(h, v), 0.0), 5.0);
        float specular = fresnel * (power + 8.0) / 8.0 * pow(max(dot(n, h), 0.0), power);
        float visibility = i == u_shadowLight ? shadowVisibility() : 1.0;
        color += u_lightRadiance[i] * nDotL * visibility * (albedo * (1.0 - fresnel) + vec3(specular));
    }
    fragColor = vec4(color, u_baseColor.a);
}
)";

// Stretches the reduced frame of an interactive frame over the caller's framebuffer, filtered: a
// program of its own rather than a scaling blit, which a software renderer compiles on first use for
// longer than a slice may take.
inline constexpr const char* scaleUpFragmentShader = R"(#version 330 core
in vec2 v_uv;
uniform sampler2D u_frame;
out vec4 fragColor;
void main() {
    fragColor = vec4(texture(u_frame, v_uv).rgb, 1.0);
}
)";

} // namespace stratavue::sceneShaders
