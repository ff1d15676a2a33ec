#include "GcodeRender/GL/SceneRendererImpl.h"

namespace stratavue {

namespace {

// How far, in layers, a band of a moving frame at most takes its shadow from towards the light.
constexpr float maximumShadowLiftLayers = 4.0f;

// How many layers the casters of a moving frame may have gained or lost at the top of those the held
// shadow map was drawn for and still shade with it.
constexpr float heldShadowDriftLayers = 4.0f;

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
bool SceneRenderer::Impl::prepareShadowMap(const RenderLight& light, glm::mat4& shadowMatrix, float& bias)
{
    if (items_.shadowCasters().empty() || items_.casterBounds().isEmpty()) {
        return false;
    }
    shadow_->ensureMap();
    const ShadowProjection projection = ShadowProjection::fit(items_.casterBounds(), items_.receiverBounds(),
                                                              light.direction, light.shadowDepthBias, shadowMapSize);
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
    }
    return true;
}

} // namespace stratavue
