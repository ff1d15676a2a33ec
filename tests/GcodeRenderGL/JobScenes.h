#pragma once

#include "GcodeCore/PrintJob.h"
#include "GcodeRender/GL/OffscreenRenderer.h"
#include "GcodeRender/GL/SceneCamera.h"
#include "GcodeRender/PrintJobScene.h"
#include "PictureDifference.h"

#include <QImage>

#include <memory>
#include <string>

namespace stratavue::test {

// A 20 mm cube on a 250 × 210 mm plate, centred on (125, 105), after a purge line from (0, −3) to (100, −3)
// that the job's bounds leave out, as readers do:
// per 0.2 mm layer two perimeters, infill lines (solid in the first four and last five layers, sparse
// between) and two travels.
PrintJob cubeJob(int layerCount = 100);
// A print of many fine layers: two 30 mm towers of 0.05 mm layers beside a 24 × 12 mm block, fuzzy-skin
// outer walls of 0.5 mm moves, an inner wall and sparse infill in 2 mm moves crossed every layer, under a
// solid top of ten layers. 600 layers of about 800 moves: more than a scene draws as prisms, so its
// layers are ribbons, as in a big print.
PrintJob towersJob(int layerCount = 600);
// A print of 600 layers of 0.05 mm: a 10 mm column all the way up, standing on a 40 × 30 mm deck of sparse
// infill 4 mm apart whose only solid layer is its top (at 20 mm), and beside it a block of supports printed
// every six object layers as layers of their own, as slicers print supports thicker than the object's layers.
PrintJob deckJob();
// An open box of 0.05 mm layers with a tube standing inside it, as a slicer prints a box without a lid:
// a 40 × 40 mm box 30 mm tall on a floor of ten solid layers, walls of an outer (fuzzy-skin, 0.5 mm
// moves) and an inner wall on either face with solid infill between, the outer faces drawn
// anticlockwise and the holes clockwise; a tube of 10 mm radius, fuzzy on both faces, in its middle.
PrintJob openBoxJob();
// A scene filled from `job` in stream order (load, each layer appended, finishLoading) on a 250 × 210 plate.
std::shared_ptr<PrintJobScene> sceneOf(const PrintJob& job);

// The shade the renderer gives an unshadowed flat surface of `material` with world normal `normal`
// seen from `eye` at `point`, under the scene's lights: a CPU copy of the lit shader.
QColor expectedLit(const SceneMaterial& material, const PrintJobScene& scene, glm::vec3 point, glm::vec3 normal,
                   glm::vec3 eye);
// An sRGB colour seen through a transparent unlit surface of `tint` at `opacity`, blended in linear light.
QColor blended(QColor behind, const RenderColor& tint, float opacity);
int pixelsWithHueOf(const QImage& image, const RenderColor& color);

// The checks every drawn print job scene must pass, at 320 × 240 in filament mode from the fixed
// three-quarter view: backdrop in the upper corners (zoomed out), the plate's shade beside the print, the filament
// where the cube stands, more filament with more layers shown (with no upload), the zone marker's tint
// over a focused box. `cube` is the printed cube's box in print millimetres; images are saved under
// `name`.
void checkDrawnPrint(OffscreenRenderer& renderer, const std::shared_ptr<PrintJobScene>& scene, const BoundingBox& cube,
                     const std::string& name);

} // namespace stratavue::test
