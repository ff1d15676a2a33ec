#pragma once

#include "GcodeRender/GL/OffscreenRenderer.h"
#include "GcodeRender/GL/RenderScene.h"
#include "GcodeRender/GL/SceneCamera.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace stratavue::test {

// Creates the process's application object once. Each test program defines it: the renderer's tests in
// TestApplication.cpp, a program that also shows widgets in its own support.
void ensureApplication();
// An off-screen renderer, or null when this machine offers no OpenGL 3.3 core context.
std::unique_ptr<OffscreenRenderer> makeOffscreen(QSize size);
// Saves an image as <artefacts>/GcodeRenderGL/<name>.png so a person can look at it.
void saveArtifact(const QImage& image, const std::string& name);

// CPU-side mesh data owned by a test.
struct MeshData {
    std::vector<RenderVertex> vertices;
    std::vector<std::uint32_t> indices;
    BoundingBox bounds;
};

// An axis-aligned box with outward normals, counter-clockwise seen from outside; 36 indices.
MeshData boxMesh(glm::vec3 min, glm::vec3 max);
// A rectangle at `centre` spanned by the half edges u and v, facing u × v, counter-clockwise seen from there.
MeshData quadMesh(glm::vec3 centre, glm::vec3 u, glm::vec3 v);
// Appends `other` to `mesh`, its indices shifted.
void append(MeshData& mesh, const MeshData& other);
// A four-sided tube with a diamond cross-section around start → end, wound inward (8 vertices, 24 indices).
void appendPrism(MeshData& mesh, glm::vec3 start, glm::vec3 end, float width, float height);
MeshInput meshInput(const MeshData& mesh, std::uint64_t id, std::uint64_t revision = 1);
// An item drawing all of a mesh with one material.
DrawItem wholeMesh(const MeshData& mesh, std::uint64_t id, std::uint32_t material);

RenderMaterial unlit(int red, int green, int blue, float opacity = 1.0f);
RenderMaterial lit(int red, int green, int blue, float roughness = 0.75f);

// Where a world point lands in an image of `size` seen through `camera` (top-left origin).
QPoint project(const SceneCamera& camera, QSize size, glm::vec3 world);
// Pixels whose colour differs from `color` by more than `tolerance` on some channel.
int countDiffering(const QImage& image, QColor color, int tolerance);
// The largest channel difference between a pixel and a colour.
int channelDistance(QRgb pixel, QColor color);

} // namespace stratavue::test
