/*
 * Adapts rendering to the device through small components that share no state. The frame-rate
 * meter works on every frame: it counts down to a reading, shows it, and takes a pixel off both
 * dimensions while the last reading is below minFPS. The canvas, texture and size components act
 * once, in onStart, and the prop shrinker runs as a sequence each time it is started.
 */
#include "game/ui/display.h"

#include <algorithm>
#include <glm/common.hpp>

#include "engine/core/display.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/present/texture.h"
#include "engine/present/ui.h"
#include "engine/scene/registry.h"
#include "game/economy/stored_keys.h"

namespace wobble {

void SetResolution::describe(Fields<SetResolution>& f) {
    f.field("timer", &SetResolution::timer);
    f.field("refresh", &SetResolution::refresh);
    f.field("avgFramerate", &SetResolution::avgFramerate);
    f.field("m_Text", &SetResolution::m_Text);
    f.field("minQuality", &SetResolution::minQuality);
    f.field("minFPS", &SetResolution::minFPS);
}

int32_t SetResolution::floorOf(int32_t native) {
    return std::max<int32_t>(1, static_cast<int32_t>(static_cast<float>(native) * kFloorFraction));
}

void SetResolution::onFrame() { step(time().smoothDeltaTime()); }

void SetResolution::step(float dt) {
    // With refresh at 0.5 and frames of 0.125 s, the timer goes 0.5, 0.375, 0.25, 0.125, 0, and
    // only then does the rate read 8.
    if (timer > 0.0f) timer -= dt;
    else timer = refresh;
    // A reading only on the frame the timer runs out; the next frame
    // restarts it without one.
    if (timer <= 0.0f) avgFramerate = static_cast<float>(truncateToInt32(1.0f / dt));

    const std::string reading = decimalFloat(avgFramerate);
    if (m_Text) {
        const size_t at = display.find("{0}");
        std::string label = display;
        if (at != std::string::npos) {
            label = display.substr(0, at);
            label += reading;
            label += display.substr(at + 3);
        }
        m_Text->setText(label);
    }
    // Written every frame, reading or not; at debug level, so a
    // player's console is not filled with sixty lines a second.
    log().debug(reading);

    // The last reading stands until the next one, so a single slow reading costs a pixel on every
    // frame in between.
    if (avgFramerate >= minFPS) return;
    Display* screen = engine().services().get<Display>();
    if (!screen) return;
    const glm::ivec2 native = screen->nativeSize();
    // One more pixel off each dimension per slow frame, down to the floor.
    const int32_t next = minQuality + 1;
    // minQuality counts the pixels taken off so far, the same for both sides, so the shorter side
    // ends the descent: 1920 by 1080 stops at 1380 by 540, because one more would leave 539.
    if (native.x - next < floorOf(native.x) || native.y - next < floorOf(native.y)) return;
    minQuality = next;
    screen->setResolution(native.x - minQuality, native.y - minQuality, true);
    log().debug(decimal(minQuality));
}

void SETRESO::describe(Fields<SETRESO>& f) {
    f.field("canvasScaler", &SETRESO::canvasScaler);
    f.field("rect", &SETRESO::rect);
}

void SETRESO::onStart() {
    const Display* screen = engine().services().get<Display>();
    if (!screen) return;
    // The layout follows the native size, not the lowered resolution that SetResolution may set.
    const glm::vec2 native(screen->nativeSize());
    if (canvasScaler) canvasScaler->referenceResolution = native;
    if (rect) rect->size = native;
}

void ShrinkTexture::describe(Fields<ShrinkTexture>& f) { f.field("house", &ShrinkTexture::house); }

void ShrinkTexture::onStart() {
    if (!house) return;
    house->resize(kSize, kSize);
    house->upload();
}

void Resize::describe(Fields<Resize>& f) { f.operation("resize", &Resize::startResize); }

void Resize::startResize() { startSequence(resize()); }

Sequence Resize::resize() {
    Transform& t = transform();
    // One blend toward zero, not a loop: a 0.02 s frame gives 0.1 and leaves 90% of the scale,
    // while 0.2 s or more clamps to 1 and leaves none.
    const float step = glm::clamp(time().deltaTime() * 5.0f, 0.0f, 1.0f);
    t.setLocalScale(glm::mix(t.localScale(), glm::vec3(0.0f), step));
    co_await waitSeconds(kRemoveAfter);
    scene().destroy(object());
}

void FindSize::describe(Fields<FindSize>&) {}

void FindSize::onStart() {
    SceneObject* red = scene().findWithTag("Red");
    if (!red) return;
    const glm::vec3 s = red->transform().lossyScale();
    std::string line = "(";
    for (int i = 0; i < 3; ++i) {
        if (i > 0) line += ", ";
        line += decimalFloat(s[i]);
    }
    line += ")";
    log().info(line);
}

}  // namespace wobble
