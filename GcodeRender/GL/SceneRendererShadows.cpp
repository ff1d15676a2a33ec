#include "GcodeRender/GL/SceneRendererImpl.h"

namespace stratavue {

namespace {

// How far, in layers, a band of a moving frame at most takes its shadow from towards the light.
constexpr float maximumShadowLiftLayers = 4.0f;

// How many layers the casters of a moving frame may have gained or lost at the top of those the held
// shadow map was drawn for and still shade with it.
constexpr float heldShadowDriftLayers = 4.0f;

// Whether the light's view of `projection` holds every caster, and the depth of every receiver: what
// a view fitted to them holds. Receivers past its sides lie outside the map and take no shadow.
bool covers(const ShadowProjection& projection, const WorldBox& casters, const WorldBox& receivers)
{
    const auto inView = [&](const glm::vec3& corner, bool sides) {
        const glm::vec4 p = projection.lightFromWorld * glm::vec4(corner, 1.0f); // orthographic: w is 1
        return std::abs(p.z) <= 1.0f && (!sides || (std::abs(p.x) <= 1.0f && std::abs(p.y) <= 1.0f));
    };
    const std::array<glm::vec3, 8> casterCorners = casters.corners();
    const std::array<glm::vec3, 8> receiverCorners = receivers.corners();
    return std::all_of(casterCorners.begin(), casterCorners.end(),
                       [&](const glm::vec3& c) { return inView(c, true); }) &&
           (receivers.isEmpty() || std::all_of(receiverCorners.begin(), receiverCorners.end(),
                                               [&](const glm::vec3& c) { return inView(c, false); }));
}

} // namespace

// How far towards the shadow's light a band of a moving frame takes its shadow from, so that it is
// shaded as the outer faces of the layers it stands for are, not by the wall it lies in.
glm::vec3 SceneRenderer::Impl::shadowLift(const Placement& placement, float layersBelow) const
{
    if (frame_.lights.shadowLight < 0) {
        return glm::vec3(0.0f);
    }
    const float pitch = placement.layerPitch * glm::length(glm::vec3(placement.model[2]));
    // Half the band and a layer, at most four layers: lower, the band shades itself; much higher, the
    // layers that stand out of the wall no longer shade those under them, the wall is lighter than at
    // rest, and a thin wall no longer shades what stands behind it (the inside of an open box is lit
    // as if it were closed).
    const float layers = std::min(0.5f * layersBelow + 1.0f, maximumShadowLiftLayers);
    return frame_.lights.directions[static_cast<std::size_t>(frame_.lights.shadowLight)] * layers * pitch;
}

// Sets up the light's projection for this frame and chooses the casters the map draws: every layer on
// a hardware GPU, and on a software renderer only as many as its texels tell apart (four texels, the
// width of its soft edge), drawn as bands. Returns false when nothing casts a shadow.
bool SceneRenderer::Impl::prepareShadowMap(const RenderScene& scene, const RenderLight& light, glm::mat4& shadowMatrix,
                                           float& bias)
{
    if (items_.shadowCasters().empty() || items_.casterBounds().isEmpty()) {
        return false;
    }
    shadow_->ensureMap();
    settledShadows_.gather(scene, *meshes_, items_.placements());
    const ShadowProjection projection = fitShadowProjection(light);
    frame_.lightFromWorld = projection.lightFromWorld;
    shadowMatrix = projection.shadowMatrix;
    bias = projection.bias;

    // What the map stands for: the light's view and every caster shown, whatever the level of detail.
    Fingerprint castersKey;
    castersKey.add(frame_.lightFromWorld);
    castersKey.add(meshes_->contentGeneration());
    for (const Placement& placement : items_.placements()) {
        castersKey.add(placement.model);
    }
    castersKey.add(frame_.casters);
    frame_.shadowCasters = castersKey.value();
    Fingerprint sceneKey;
    sceneKey.add(light.direction);
    sceneKey.add(light.shadowDepthBias);
    sceneKey.add(meshes_->contentGeneration());
    for (const Placement& placement : items_.placements()) {
        sceneKey.add(placement.model);
    }
    frame_.shadowScene = sceneKey.value();
    const Placement& first = items_.placements().front(); // place() always leaves one
    const float zScale = glm::length(glm::vec3(first.model[2]));
    const float pitch = first.layerPitch * zScale;
    const glm::vec3 up = zScale > 0.0f ? glm::vec3(first.model[2]) / zScale : glm::vec3(0.0f);
    const ShadowPass::Held& held = shadow_->held();
    if (frame_.interactive && held.fingerprint != 0 &&
        (held.casters == frame_.shadowCasters ||
         (held.scene == frame_.shadowScene &&
          held.casterBounds.alikeButForLayers(items_.casterBounds(), up, pitch, heldShadowDriftLayers)))) {
        // A moving frame of the same layers (an orbit, a zoom), or of nearly the same ones (a layer step,
        // a replay between two redraws), shades with the map held, drawn at rest with more layers or by an
        // earlier moving frame, in the light's view the map was drawn in: it costs nothing to draw. The
        // shadow of the few layers that came or went waits for the picture at rest.
        frame_.lightFromWorld = held.lightFromWorld;
        shadowMatrix = held.shadowMatrix;
        bias = held.bias;
        frame_.shadowBelow = held.below;
        frame_.shadowFingerprint = held.fingerprint;
        return true;
    }

    // The map draws the layers the frame keeps, or fewer when its texels are coarser than the frame's pixels.
    frame_.shadowBelow = frame_.below;
    if (software && levelOfDetail) {
        frame_.shadowBelow = std::max(frame_.shadowBelow, FrameLevelOfDetail::shadowLevel(projection.texel, pitch));
    }
    shadowDrawn_.clear();
    for (const PreparedItem& item : items_.shadowCasters()) {
        if (item.sparseLevel >= frame_.shadowBelow) {
            shadowDrawn_.push_back(item);
        }
    }

    // The map depends on the light, the casters and their data, not on the camera: keep it while they stay.
    Fingerprint fingerprint;
    fingerprint.add(frame_.shadowCasters);
    fingerprint.add(frame_.shadowBelow);
    frame_.shadowFingerprint = fingerprint.value();
    if (frame_.shadowFingerprint != held.fingerprint) {
        // Drawn again in the frame's first stage; until that stage ends the map holds nothing known.
        shadow_->forget();
        slices_.startAt(Stage::shadow);
        stats.shadowMapRedrawn = true;
        startFromKeptShadowMap();
    }
    return true;
}

// The light's view around the casters shown, deep enough for the receivers. Fitted to the settled
// items alone while the others still lie inside it: the view then stays while the shown layer steps
// above them, and with it the map of the settled casters, which the next maps start from.
ShadowProjection SceneRenderer::Impl::fitShadowProjection(const RenderLight& light) const
{
    const auto fit = [&](const WorldBox& casters, const WorldBox& receivers) {
        return ShadowProjection::fit(casters, receivers, light.direction, light.shadowDepthBias, shadowMapSize);
    };
    if (!settledShadows_.casterBounds().isEmpty()) {
        const ShadowProjection settled = fit(settledShadows_.casterBounds(), settledShadows_.receiverBounds());
        if (covers(settled, items_.casterBounds(), items_.receiverBounds())) {
            return settled;
        }
    }
    return fit(items_.casterBounds(), items_.receiverBounds());
}

// Draws the settled casters first. A frame at rest keeps the map once they are drawn (their key, in
// keptShadowKey); a frame whose settled casters would draw the map kept starts from it and draws only
// the others.
void SceneRenderer::Impl::startFromKeptShadowMap()
{
    const auto settledEnd =
        std::stable_partition(shadowDrawn_.begin(), shadowDrawn_.end(),
                              [&](const PreparedItem& item) { return settledShadows_.holds(item); });
    const auto settled = static_cast<std::size_t>(settledEnd - shadowDrawn_.begin());
    if (settled == 0) {
        return;
    }
    // In an order of their own, which the others shown do not change: the key follows it. The map is
    // the same in any order, and batches still break at a transform or an arena only.
    std::sort(shadowDrawn_.begin(), settledEnd, [](const PreparedItem& a, const PreparedItem& b) {
        return std::tie(a.transform, a.arena, a.byteOffset, a.count) <
               std::tie(b.transform, b.arena, b.byteOffset, b.count);
    });
    Fingerprint key;
    key.add(frame_.lightFromWorld);
    key.add(frame_.shadowBelow);
    key.add(meshes_->contentGeneration());
    for (const Placement& placement : items_.placements()) {
        key.add(placement.model);
        key.add(placement.layerPitch); // the depth of the bands
    }
    for (auto item = shadowDrawn_.begin(); item != settledEnd; ++item) {
        key.add(item->transform);
        key.add(item->arena);
        key.add(item->count);
        key.add(item->byteOffset);
        key.add(item->baseVertex);
        key.add(item->sparseLevel);
    }
    frame_.keptShadowKey = key.value() == 0 ? 1 : key.value();
    if (keptShadow_->holds(frame_.keptShadowKey) && keptShadow_->restore(shadow_->texture())) {
        frame_.shadowStarted = true;
        stats.keptShadowCasters = settled;
        shadowDrawn_.erase(shadowDrawn_.begin(), settledEnd);
        frame_.keptShadowKey = 0;
        return;
    }
    if (!frame_.interactive) {
        // A moving frame's map, of fewer layers, would take the place of the one the next frame at rest
        // starts from.
        frame_.shadowKeepAfter = settled;
    }
}

// Once the settled casters are drawn: keeps the map, then goes on with the others.
void SceneRenderer::Impl::keepShadowMap()
{
    keptShadow_->keep(shadow_->texture(), frame_.keptShadowKey);
    STRATAVUE_GL_CHECK(*gl_, "keeping the shadow map", stats.glErrors);
    shadowDrawn_.erase(shadowDrawn_.begin(),
                       shadowDrawn_.begin() + static_cast<std::ptrdiff_t>(frame_.shadowKeepAfter));
    frame_.shadowKeepAfter = 0;
    slices_.startAt(Stage::shadow);
}

} // namespace stratavue
