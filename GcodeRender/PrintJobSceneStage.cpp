/*
 * Builds and places the static surroundings of a print (ground, plate, grid, focus marker and
 * lights) and works out where the camera looks and how far back it stands. Plate size, studio
 * style and focus are the inputs; setters store the new value first, then call the helpers that
 * read it from the members. Changes are published through version stamps: surfaces carry their own
 * and raise the stage's, while lights and transforms have one each. Print coordinates reach the
 * world through content_, which centres the print, and then root_; the camera target skips
 * content_ because recenter has already subtracted the centre from it.
 */
#include "GcodeRender/BuildPlateBuilder.h"
#include "GcodeRender/ColorRamp.h"
#include "GcodeRender/PrintJobScene.h"
#include "GcodeRender/SceneError.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace stratavue {

namespace {

constexpr float gridStep = 10.0f;
constexpr float gridHalfWidth = 0.12f;
constexpr float plateCornerRadius = 4.0f;
constexpr float groundRoughness = 0.95f;
constexpr float groundScale = 6.0f;
// The grid stays at the anchor's height with the plate 0.05 and the ground 0.6 below it, so the
// three parallel surfaces never share a depth.
constexpr float groundDrop = 0.6f;
constexpr float plateDrop = 0.05f;
constexpr float markerMargin = 3.0f;
constexpr float markerCornerRadius = 0.75f;
constexpr float markerOpacity = 0.35f;
constexpr float minimumExtent = 20.0f;
constexpr float framingFactor = 0.001f * 2.4f;
constexpr float emptyTargetHeight = 25.0f;
// Half a line's width, which a print's bounds through the lines' centres leave out.
constexpr float lineAllowance = 0.5f;

SceneMaterial surfaceMaterial(RenderColor color, float roughness)
{
    SceneMaterial material;
    material.baseColor = color;
    material.lit = true;
    material.roughness = roughness;
    material.metallic = 0.0f;
    return material;
}

SceneMaterial unlitMaterial(RenderColor color)
{
    SceneMaterial material;
    material.baseColor = color;
    material.lit = false;
    material.roughness = 1.0f;
    return material;
}

// Darkens the backdrop to 72 percent, so a channel of 0.5 becomes 0.36; alpha is 1 whatever the
// backdrop's is.
RenderColor groundColor(const RenderColor& backdrop)
{
    return RenderColor{backdrop.red * 0.72f, backdrop.green * 0.72f, backdrop.blue * 0.72f, 1.0f};
}

BoundingBox boundsOf(const SceneMesh& mesh)
{
    BoundingBox box;
    for (const MeshVertex& vertex : mesh.vertices) {
        box.expand(vertex.position);
    }
    return box;
}

} // namespace

// The bounds are in the mesh's own coordinates, before the surface's transform, and must be
// measured before the mesh is moved away. Both versions start from one stamp; touch later advances
// only the general one, so an unchanged meshVersion means the geometry is still the same.
StageSurface PrintJobScene::makeSurface(SceneMesh mesh, int material)
{
    StageSurface surface;
    surface.bounds = boundsOf(mesh);
    surface.mesh = std::move(mesh);
    surface.materialId = material;
    surface.meshVersion = stamp();
    surface.version = surface.meshVersion;
    versions_.stage = surface.meshVersion;
    return surface;
}

void PrintJobScene::touch(StageSurface& surface)
{
    surface.version = stamp();
    versions_.stage = surface.version;
}

// Expects studio_, plateSize_ and filter_ to be set. The ground is a square six times the longer
// plate side: a 250 by 200 plate gets 1500 by 1500. The grid is optional, and since a missing mesh
// leaves grid_ as it was, setPlateSize clears the old surfaces first.
void PrintJobScene::buildPlate()
{
    const float width = plateSize_.x;
    const float depth = plateSize_.y;
    const float extent = std::max(width, depth) * groundScale;
    ground_ = makeSurface(BuildPlateBuilder::roundedPlane(extent, extent, 0.0f),
                          materialId(surfaceMaterial(groundColor(studio_.backdrop), groundRoughness)));
    plate_ = makeSurface(BuildPlateBuilder::roundedPlane(width, depth, plateCornerRadius),
                         materialId(surfaceMaterial(plateColor(studio_.plate), surfaceRoughness(studio_.plate))));
    if (auto gridMesh = BuildPlateBuilder::gridMesh(width, depth, gridStep, gridHalfWidth)) {
        grid_ = makeSurface(std::move(*gridMesh), materialId(unlitMaterial(gridColor(studio_.plate))));
    }
    applyPlateStyle();
    positionPlate();
    // The plate filter hides plate and grid together; the ground is not affected by it.
    const bool show = filter_.contains(SegmentFilter::plate);
    for (auto* surface : {&plate_, &grid_}) {
        if (*surface) {
            (*surface)->enabled = show;
            touch(**surface);
        }
    }
}

void PrintJobScene::applyPlateStyle()
{
    if (plate_) {
        plate_->materialId = materialId(surfaceMaterial(plateColor(studio_.plate), surfaceRoughness(studio_.plate)));
        touch(*plate_);
    }
    if (grid_) {
        grid_->materialId = materialId(unlitMaterial(gridColor(studio_.plate)));
        touch(*grid_);
    }
}

void PrintJobScene::applyBackdrop()
{
    if (ground_) {
        ground_->materialId = materialId(surfaceMaterial(groundColor(studio_.backdrop), groundRoughness));
        touch(*ground_);
    }
}

// Replaces the whole list. Each direction is normalized because it also serves as the light's
// position and, negated, as its view direction. A light casts a shadow only if both its preset and
// the studio style allow it.
void PrintJobScene::applyLighting()
{
    lights_.clear();
    for (const PresetLight& preset : stratavue::lights(studio_.lighting)) {
        SceneLight light;
        light.directionToLight = glm::normalize(preset.direction);
        light.transform.translation = light.directionToLight;
        light.transform.rotation = glm::quatLookAtRH(-light.directionToLight, glm::vec3(0.0f, 1.0f, 0.0f));
        light.intensity = preset.intensity;
        light.color = RenderColor{1.0f, 1.0f, 1.0f, 1.0f};
        light.castsShadow = preset.castsShadow && studio_.castsShadow;
        lights_.push_back(light);
    }
    versions_.lights = stamp();
}

// The anchor is the plate's centre, by default half the plate size, while the grid is placed by
// its corner and so is shifted back by half. For a 200 by 100 plate without an anchor, the plate
// goes to (100, 50, -0.05) and the grid to (0, 0, 0).
void PrintJobScene::positionPlate()
{
    const float width = plateSize_.x;
    const float depth = plateSize_.y;
    const glm::vec3 anchor = plateAnchor_.value_or(glm::vec3(width * 0.5f, depth * 0.5f, 0.0f));
    if (ground_) {
        ground_->transform.translation = anchor - glm::vec3(0.0f, 0.0f, groundDrop);
        touch(*ground_);
    }
    if (plate_) {
        plate_->transform.translation = anchor - glm::vec3(0.0f, 0.0f, plateDrop);
        touch(*plate_);
    }
    if (grid_) {
        grid_->transform.translation = anchor - glm::vec3(width * 0.5f, depth * 0.5f, 0.0f);
        touch(*grid_);
    }
}

// Only the parts whose settings differ are redone. The palette takes a new filament colour in
// every mode, but layouts are invalidated only while that colour is the one displayed.
void PrintJobScene::setStudio(const StudioStyle& style)
{
    const StudioStyle old = studio_;
    studio_ = style;
    if (style.filamentColor != old.filamentColor) {
        palette_.filamentColor = style.filamentColor;
        if (colorMode_ == ColorMode::filament) {
            invalidateLayouts();
        }
    }
    if (style.plate != old.plate) {
        applyPlateStyle();
    }
    if (style.backdrop != old.backdrop) {
        applyBackdrop();
    }
    if (style.lighting != old.lighting || style.castsShadow != old.castsShadow) {
        applyLighting();
    }
}

void PrintJobScene::setPlateSize(glm::vec2 size)
{
    // The negated comparisons also reject NaN, which a plain test for zero or less would let
    // through.
    if (size == plateSize_ || !(size.x > 0.0f) || !(size.y > 0.0f)) {
        return;
    }
    plateSize_ = size;
    ground_.reset();
    plate_.reset();
    grid_.reset();
    // Stamped before building, so the removal of the old surfaces is noticed even when buildPlate
    // throws.
    versions_.stage = stamp();
    try {
        buildPlate();
    } catch (const SceneError&) {
        // A plate that cannot be made leaves the stage without it; the view is recentred anyway.
    }
    recenter();
}

// Moves the content so that the object's centre, or the plate's if there is no object, lies at x =
// y = 0; heights are kept. An object centred at (120, 80, 15) gives a translation of (-120, -80,
// 0) and a target of (0, 0, 15); a focus centred at (130, 90, 5) moves the target to (10, 10, 5).
// Nothing is stamped when both results are unchanged.
void PrintJobScene::recenter()
{
    const glm::vec3 centre =
        objectBounds_.isEmpty() ? glm::vec3(plateSize_.x * 0.5f, plateSize_.y * 0.5f, 0.0f) : objectBounds_.center();
    const glm::vec3 translation(-centre.x, -centre.y, 0.0f);
    glm::vec3 target;
    if (focusBounds_) {
        const glm::vec3 focus = focusBounds_->center();
        target = glm::vec3(focus.x - centre.x, focus.y - centre.y, focus.z);
    } else {
        target = glm::vec3(0.0f, 0.0f, objectBounds_.isEmpty() ? emptyTargetHeight : objectBounds_.center().z);
    }
    if (translation != content_.translation || target != cameraTarget_.translation) {
        content_.translation = translation;
        cameraTarget_.translation = target;
        versions_.transforms = stamp();
    }
}

// An empty box counts as no focus. focusBounds_ has to be stored first, as both calls below read
// it.
void PrintJobScene::setFocus(std::optional<BoundingBox> bounds, std::optional<std::uint8_t> level)
{
    focusBounds_ = bounds && !bounds->isEmpty() ? bounds : std::nullopt;
    updateZoneMarker(level);
    recenter();
}

// The old marker always goes; a new one needs both a focus and a level.
void PrintJobScene::updateZoneMarker(std::optional<std::uint8_t> level)
{
    if (zoneMarker_) {
        zoneMarker_.reset();
        versions_.stage = stamp();
    }
    if (!focusBounds_ || !level) {
        return;
    }
    // The margin is added once per axis, so 1.5 on each side: a zone 10 wide gets a marker 13
    // wide.
    const glm::vec3 size = focusBounds_->size() + glm::vec3(markerMargin);
    SceneMaterial material = unlitMaterial(ColorRamp::riskLevel(*level));
    material.transparent = true;
    material.opacity = markerOpacity;
    zoneMarker_ =
        makeSurface(BuildPlateBuilder::roundedBox(size.x, size.y, size.z, markerCornerRadius), materialId(material));
    zoneMarker_->transform.translation = focusBounds_->center();
}

// Estimate from the longest side alone, independent of the view: a 250 by 200 plate with nothing
// on it gives 250 * 0.0024 = 0.6. The minimum extent keeps the camera from closing in on tiny
// objects.
float PrintJobScene::framingDistance() const
{
    glm::vec3 extent(plateSize_.x, plateSize_.y, 100.0f);
    if (focusBounds_) {
        extent = focusBounds_->size();
    } else if (!objectBounds_.isEmpty()) {
        extent = objectBounds_.size();
    }
    const float largest = std::max({extent.x, extent.y, extent.z, minimumExtent});
    return largest * framingFactor;
}

// Typed extrusion bounds win; the untyped ones count only when there are no typed ones. Either
// only enlarges the object's box.
BoundingBox PrintJobScene::printedBounds() const
{
    BoundingBox bounds = objectBounds_;
    const BoundingBox& extrusions = typedExtrusionBounds_.isEmpty() ? untypedExtrusionBounds_ : typedExtrusionBounds_;
    if (!extrusions.isEmpty()) {
        bounds.expand(extrusions.min);
        bounds.expand(extrusions.max);
    }
    return bounds;
}

// Finds the smallest distance at which all eight corners of the framed box fit the view, but never
// less than the estimate above, which is also the answer when the box, direction or field of view
// is unusable.
float PrintJobScene::framingDistance(glm::vec3 direction, float verticalFieldOfView, float aspect) const
{
    const float largestSide = framingDistance();
    BoundingBox framed = focusBounds_ ? *focusBounds_ : printedBounds();
    if (framed.isEmpty()) {
        return largestSide;
    }
    // The box runs through the lines' centres: half a line and the focus marker stand beyond them.
    const float allowance = focusBounds_ ? markerMargin * 0.5f : lineAllowance;
    // Widened in print coordinates, before contentToWorld applies any scale.
    framed.min -= glm::vec3(allowance);
    framed.max += glm::vec3(allowance);
    const float length = glm::length(direction);
    const float tanVertical = std::tan(verticalFieldOfView * 0.5f) * framedShare;
    const float safeAspect = aspect > 0.0f && std::isfinite(aspect) ? aspect : 1.0f;
    if (!(length > 0.0f) || !std::isfinite(length) || !(tanVertical > 0.0f) || !std::isfinite(tanVertical)) {
        return largestSide;
    }
    // The camera's frame as SceneCamera builds it: looking along −d with the world's y up.
    const glm::vec3 d = direction / length;
    const glm::vec3 sideways = glm::cross(-d, glm::vec3(0.0f, 1.0f, 0.0f));
    // Looking almost straight along the world's y axis leaves no sideways vector to normalize.
    if (glm::length(sideways) <= 1e-6f) {
        return largestSide;
    }
    const glm::vec3 right = glm::normalize(sideways);
    const glm::vec3 up = glm::cross(right, -d);
    const float tanHorizontal = tanVertical * safeAspect;
    // A corner at depth D − along from the eye stays inside when |x| ≤ tan · (D − along).
    const glm::mat4 toWorld = contentToWorld();
    const glm::vec3 target = cameraTargetPosition();
    float needed = 0.0f;
    for (const glm::vec3& corner : framed.corners()) {
        const glm::vec3 v = glm::vec3(toWorld * glm::vec4(corner, 1.0f)) - target;
        const float along = glm::dot(v, d);
        // A corner 0.1 towards the eye and 0.2 to the side, with a horizontal tangent of 0.5,
        // needs 0.1 + 0.2 / 0.5 = 0.5.
        needed = std::max({needed, along + std::abs(glm::dot(v, right)) / tanHorizontal,
                           along + std::abs(glm::dot(v, up)) / tanVertical});
    }
    return std::max(largestSide, needed);
}

glm::mat4 PrintJobScene::contentToWorld() const { return root_.matrix() * content_.matrix(); }

glm::vec3 PrintJobScene::cameraTargetPosition() const { return root_.apply(cameraTarget_.translation); }

// A height below the object's bottom yields no box; one equal to it yields a flat box.
std::optional<BoundingBox> PrintJobScene::worldBounds(std::optional<float> upToHeight) const
{
    if (objectBounds_.isEmpty()) {
        return std::nullopt;
    }
    float top = objectBounds_.max.z;
    if (upToHeight) {
        top = std::min(top, *upToHeight);
    }
    if (!(top >= objectBounds_.min.z)) {
        return std::nullopt;
    }
    const glm::vec3 a = root_.apply(content_.apply(objectBounds_.min));
    const glm::vec3 b = root_.apply(content_.apply(glm::vec3(objectBounds_.max.x, objectBounds_.max.y, top)));
    // The corners are sorted again per axis, since a rotation in root_ can swap which one is
    // smaller.
    return BoundingBox{glm::min(a, b), glm::max(a, b)};
}

// Undoes contentToWorld, so the inverses run in the opposite order: root_ first, then content_.
glm::vec3 PrintJobScene::printPosition(const glm::vec3& world) const
{
    return content_.applyInverse(root_.applyInverse(world));
}

} // namespace stratavue
