/*
 * Checks how canvas elements are scaled, placed and hit, and how a pointer press becomes a button
 * click. The first tests set canvas and element fields directly and compare the resulting scale
 * factors and screen rectangles. The rest load a small JSON scene, push mouse or touch events into
 * the engine's input feed and advance whole frames, so a click travels from input through the
 * EventSystem to the button's binding and ends in a counter component. A scene must be loaded
 * before the counter or the button is looked up. Screen coordinates have their origin at the
 * bottom left, with y going up.
 */
#include "tests/test_temp.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/present/present_module.h"
#include "engine/present/ui.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene_manager.h"

namespace wobble {
namespace {

// Counts calls of its one operation, so a test sees a button's binding fire.
class ClickCounter : public Component {
public:
    int32_t clicks = 0;
    void bump() { ++clicks; }
    // These strings are the names a scene file uses. A button whose "operation" is "bump" reaches
    // the method only through this registration.
    static void describe(Fields<ClickCounter>& f) {
        f.field("clicks", &ClickCounter::clicks);
        f.operation("bump", &ClickCounter::bump);
    }
};

// Rectangles are x, y of the lower-left corner, then width and height, in screen pixels. The
// message gives the index of the component that differs.
void expectRect(glm::vec4 actual, glm::vec4 expected) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-3f) << "component " << i;
}

// The scale is widthRatio^(1-match) * heightRatio^match against a 1080 x 2340 reference. For 1080
// x 1170 at match 0.5 that is 1^0.5 * 0.5^0.5 = 0.7071, where a plain average would give 0.75.
// With fitInside the result is capped at the smaller ratio: 1200 x 2340 blends to about 1.054, but
// the width ratio 1.111 and height ratio 1 cap it at 1.
TEST(CanvasScale, BlendsWidthAndHeightRatiosInLogSpace) {
    struct Case {
        glm::vec2 screen;
        float match;
        float expected;
        bool fitInside = false;
    };
    const Case cases[] = {
        {{1080, 2340}, 0.5f, 1.0f},
        {{540, 1170}, 0.5f, 0.5f},
        {{540, 1170}, 0.0f, 0.5f},
        // Wider than the reference: the width ratio is 1, the height ratio 0.5.
        {{1080, 1170}, 0.0f, 1.0f},
        {{1080, 1170}, 1.0f, 0.5f},
        {{1080, 1170}, 0.5f, 0.70710678f},
        // Fitting inside: the blend stands while the reference fits, and
        // falls to the tighter ratio when it would overflow.
        {{1080, 2340}, 0.5f, 1.0f, true},
        {{1080, 1170}, 0.5f, 0.5f, true},
        {{1080, 1170}, 1.0f, 0.5f, true},
        {{1600, 900}, 0.5f, 900.0f / 2340.0f, true},
        {{1200, 2340}, 0.5f, 1.0f, true},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        canvas.matchWidthOrHeight = c.match;
        canvas.fitInside = c.fitInside;
        canvas.setScreenSize(c.screen);
        EXPECT_NEAR(canvas.scaleFactor(), c.expected, 1e-5f) << c.screen.x << "x" << c.screen.y << " match " << c.match;
    }
}

// A canvas with reference 1080 x 2340 drawn into a 540 x 1170 window: every
// reference pixel is half a screen pixel.
class ScaledCanvas : public ::testing::Test {
protected:
    // The button is a child of the canvas object, which is what gives it the canvas's size and
    // scale. The screen size is set by hand, since no frame runs in these tests.
    void SetUp() override {
        SceneObject& root = engine.scene().createObject("Canvas");
        canvas = root.addComponent<Canvas>();
        canvas->setScreenSize({540, 1170});
        SceneObject& b = engine.scene().createObject("Button");
        b.transform().setParent(&root.transform());
        button = b.addComponent<Button>();
    }
    Engine engine;
    // Both pointers refer to components in the engine's scene, so they are good only while the
    // engine lives and their objects stay in the scene.
    Canvas* canvas = nullptr;
    Button* button = nullptr;
};

// The pivot point lands at anchor * screen + position * 0.5, and the rectangle is laid out around
// it. For the top-left case the anchor is (0, 1170) and the offset (20, -20), so the pivot is at
// (20, 1150). The size is 100 x 50 and the pivot is the top edge, so the lower-left corner is (20,
// 1100).
TEST_F(ScaledCanvas, RectFollowsAnchorPivotAndCanvasScale) {
    struct Case {
        const char* what;
        glm::vec2 anchor, pivot, position, size;
        glm::vec4 rect;
    };
    const Case cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}, {220, 560, 100, 50}},
        {"top-left corner", {0, 1}, {0, 1}, {40, -40}, {200, 100}, {20, 1100, 100, 50}},
        {"bottom-right corner", {1, 0}, {1, 0}, {-40, 40}, {200, 100}, {420, 20, 100, 50}},
        {"top centre, pivot at its bottom", {0.5f, 1}, {0.5f, 0}, {0, -300}, {400, 120}, {170, 1020, 200, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        button->anchor = c.anchor;
        button->pivot = c.pivot;
        button->position = c.position;
        button->size = c.size;
        expectRect(button->screenRect(), c.rect);
        // The probes are the centre, a point one pixel inside the lower-left corner, one a pixel
        // left of the rectangle and one a pixel above it. Staying a full pixel from the edge keeps
        // rounding out of the result.
        const glm::vec2 centre{c.rect.x + c.rect.z / 2, c.rect.y + c.rect.w / 2};
        EXPECT_TRUE(button->containsScreenPoint(centre));
        EXPECT_TRUE(button->containsScreenPoint({c.rect.x + 1, c.rect.y + 1}));
        EXPECT_FALSE(button->containsScreenPoint({c.rect.x - 1, centre.y}));
        EXPECT_FALSE(button->containsScreenPoint({centre.x, c.rect.y + c.rect.w + 1}));
    }
}

TEST_F(ScaledCanvas, ChildrenAnchorInTheirParentAndInheritScaleAndAlpha) {
    button->anchor = button->pivot = {0, 0};
    button->position = {100, 200};
    button->size = {400, 200};
    button->alpha = 0.5f;
    button->transform().setLocalScale({2, 2, 1});
    SceneObject& child = engine.scene().createObject("Icon");
    // The icon's own local scale has to stay 1, so that the button's factor of 2 reaches it in
    // full; the expected 50 px depends on that.
    child.transform().setParent(&button->object().transform(), /*keepWorldPose=*/false);
    auto* icon = child.addComponent<Image>();
    icon->anchor = {1, 1};
    icon->pivot = {1, 1};
    icon->position = {-10, -10};
    icon->size = {50, 50};
    icon->alpha = 0.5f;
    // Button: (50, 100) + 400x200 reference * 0.5 canvas * 2 scale.
    expectRect(button->screenRect(), {50, 100, 400, 200});
    // Icon: 50 reference px * 0.5 * 2 = 50 px, inset 10 px from the corner.
    expectRect(icon->screenRect(), {390, 240, 50, 50});
    // Alpha multiplies down the hierarchy: 0.5 of the button times 0.5 of the icon.
    EXPECT_FLOAT_EQ(icon->effectiveAlpha(), 0.25f);

    // A stretched element takes its parent's rectangle, so the 50 x 50 size set above no longer
    // counts.
    icon->stretch = true;
    icon->position = {0, 0};
    expectRect(icon->screenRect(), button->screenRect());
}

class ButtonScene : public ::testing::Test {
protected:
    // Types must be registered before load(), because the loader finds them by name. Log capture
    // is on so that a test can search for a warning afterwards.
    void SetUp() override {
        registerRenderUiComponents();
        registerComponent<ClickCounter>("ClickCounter");
        engine.log().setCapture(true);
    }

    // A 1080 x 2340 canvas; the button's centre lands on screen (270, 585)
    // in the default 540 x 1170 window.
    bool load(bool interactable, const std::string& extraObjects = "") {
        // The extra objects are spliced in after the Play button, inside the canvas's "children"
        // array. They must therefore start with a comma, and being later siblings they are drawn
        // over the button.
        const std::string json = R"({"name": "ButtonTest", "objects": [
            {"id": "counter", "name": "Counter", "components": [{"type": "ClickCounter"}]},
            {"id": "events", "name": "EventSystem", "components": [{"type": "EventSystem"}]},
            {"id": "canvas", "name": "Canvas", "components": [
                {"type": "Canvas", "fields": {"referenceResolution": [1080, 2340]}}],
             "children": [
                {"id": "play", "name": "Play", "components": [{"type": "Button", "fields": {
                    "size": [400, 160], "label": "Play", "interactable": )" +
                                 std::string(interactable ? "true" : "false") + R"(,
                    "target": "@counter", "component": "ClickCounter", "operation": "bump"}}],
                 "children": [{"name": "Label", "components": [{"type": "Image", "fields": {
                    "size": [100, 100], "sprite": "star"}}]}]})" +
                                 extraObjects + R"(]}]})";
        const auto file = uniqueTempPath("wobble_ui");
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the loader opens the file.
        std::ofstream(file) << json;
        std::vector<std::string> errors;
        const bool ok = engine.sceneManager().loadSceneFile(file, &errors);
        std::filesystem::remove(file);
        for (const auto& e : errors) ADD_FAILURE() << e;
        return ok;
    }
    // These lookups do not check for null, so a test asserts load() first. The objects are also
    // found by name on each call, and an inactive object is not found.
    int clicks() { return engine.scene().findByName("Counter")->getComponent<ClickCounter>()->clicks; }
    Button* play() { return engine.scene().findByName("Play")->getComponent<Button>(); }
    void frame() { engine.frame(1.0f / 60.0f); }
    // Press, move and release each get a frame of their own, so the event system sees the button
    // held at one point and let go at another. Passing the same point twice makes a plain click.
    void mousePress(glm::vec2 down, glm::vec2 up) {
        engine.inputFeed().mouseMove(down);
        engine.inputFeed().mouseButton(0, true);
        frame();
        engine.inputFeed().mouseMove(up);
        frame();
        engine.inputFeed().mouseButton(0, false);
        frame();
    }

    Engine engine;
    const glm::vec2 centre{270, 585};
    const glm::vec2 outside{270, 900};
};

TEST_F(ButtonScene, PressAndReleaseOnTheButtonCallsItsBoundOperation) {
    ASSERT_TRUE(load(true));
    // At half scale the 400 x 160 button covers x 170 to 370 and y 545 to 625. The release at
    // (310, 595) is still on it, so a small drag counts as a click.
    mousePress(centre, centre + glm::vec2(40, 10));
    EXPECT_EQ(clicks(), 1);
    auto* events = engine.scene().findComponent<EventSystem>();
    EXPECT_EQ(events->selected().get(), play());

    // A touch works the same way.
    engine.inputFeed().touchDown(3, centre);
    frame();
    engine.inputFeed().touchUp(3, centre);
    frame();
    EXPECT_EQ(clicks(), 2);

    // A press on empty screen clears the selection.
    mousePress(outside, outside);
    EXPECT_EQ(clicks(), 2);
    EXPECT_FALSE(events->selected());
}

// Three gestures that must not click: pressed on the button and released off it, the reverse, and
// a touch that ends on the button but is cancelled by the system.
TEST_F(ButtonScene, PressAndReleaseMustBothBeOnTheButton) {
    ASSERT_TRUE(load(true));
    mousePress(centre, outside);
    mousePress(outside, centre);
    engine.inputFeed().touchDown(1, centre);
    frame();
    engine.inputFeed().touchUp(1, centre, /*canceled=*/true);
    frame();
    EXPECT_EQ(clicks(), 0);
}

TEST_F(ButtonScene, NonInteractableButtonIgnoresPressesAndClicks) {
    ASSERT_TRUE(load(false));
    mousePress(centre, centre);
    // A click made from code obeys the interactable flag too, not just one that comes from the
    // pointer.
    play()->click();
    EXPECT_EQ(clicks(), 0);
    EXPECT_EQ(engine.scene().findComponent<EventSystem>()->buttonAt(centre), nullptr);
    // The flag is read when the press happens, so switching it on takes effect without reloading
    // the scene.
    play()->interactable = true;
    mousePress(centre, centre);
    EXPECT_EQ(clicks(), 1);
}

// A half-transparent image stretched over the canvas still takes the press, because blocking
// depends on being drawn on top and not on being opaque.
TEST_F(ButtonScene, PanelDrawnOverTheButtonBlocksIt) {
    ASSERT_TRUE(load(true, R"(, {"name": "Dim", "components": [{"type": "Image", "fields": {
        "stretch": true, "sprite": "solid", "color": "#00000080"}}]},
        {"name": "Caption", "components": [{"type": "Text", "fields": {"size": [1000, 200], "text": "hello"}}]})"));
    auto* events = engine.scene().findComponent<EventSystem>();
    EXPECT_EQ(events->buttonAt(centre), nullptr);
    mousePress(centre, centre);
    EXPECT_EQ(clicks(), 0);

    // Gone or fully transparent, it lets presses through again; the caption
    // over the button never blocks.
    auto* dim = engine.scene().findByName("Dim");
    dim->getComponent<Image>()->alpha = 0.0f;
    // No frame runs between the alpha change and this query, so buttonAt() must work from the
    // current fields and not from a cached result.
    EXPECT_EQ(events->buttonAt(centre), play());
    dim->setActive(false);
    mousePress(centre, centre);
    EXPECT_EQ(clicks(), 1);
}

TEST_F(ButtonScene, PressOnAChildIconBelongsToTheButtonAndAnimatesThePress) {
    ASSERT_TRUE(load(true));
    engine.inputFeed().mouseMove(centre);
    engine.inputFeed().mouseButton(0, true);
    // Ten frames are a sixth of a second. The press animation has to reach its end value in that
    // time, as the check allows no more than float rounding.
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_TRUE(play()->pressed());
    EXPECT_FLOAT_EQ(play()->pressScale(), 0.92f);
    // Sliding off the button shows it released; it is not clicked there.
    engine.inputFeed().mouseMove(outside);
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_FLOAT_EQ(play()->pressScale(), 1.0f);
    // Sliding off does not drop the press. The button still holds it, so coming back and releasing
    // there clicks once.
    engine.inputFeed().mouseMove(centre);
    frame();
    engine.inputFeed().mouseButton(0, false);
    frame();
    EXPECT_EQ(clicks(), 1);
    EXPECT_FALSE(play()->pressed());
}

TEST_F(ButtonScene, MissingBindingWarnsAndStillRunsCodeListeners) {
    ASSERT_TRUE(load(true));
    int heard = 0;
    // The name is changed after loading, so the operation is looked up when the click happens. A
    // failed lookup logs a warning and does not stop the listeners.
    play()->operation = "noSuchOperation";
    play()->addListener([&] { ++heard; });
    play()->click();
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(clicks(), 0);
    EXPECT_TRUE(engine.log().contains("no operation 'noSuchOperation'"));
}

// A call with no "component" acts on the target object itself, here to show or hide it. "@panel"
// has to resolve although that object starts inactive.
TEST_F(ButtonScene, FurtherCallsRunInOrderAndShowOrHidePanels) {
    ASSERT_TRUE(load(true, R"(, {"id": "panel", "name": "Panel", "active": false},
        {"id": "second", "name": "Second", "components": [{"type": "Button", "fields": {
            "calls": [{"target": "@panel", "operation": "activate"},
                      {"target": "@counter", "component": "ClickCounter", "operation": "bump"},
                      {"target": "@play", "operation": "deactivate"}]}}]})"));
    auto* second = engine.scene().findByName("Second")->getComponent<Button>();
    second->click();
    // Name lookup skips inactive objects, so finding Panel proves it was activated, and the null
    // for Play below proves it was deactivated.
    EXPECT_TRUE(engine.scene().findByName("Panel"));
    EXPECT_EQ(clicks(), 1);
    EXPECT_EQ(engine.scene().findByName("Play"), nullptr);
}

}  // namespace
}  // namespace wobble
