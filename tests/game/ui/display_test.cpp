/*
 * Steps a frame-rate meter with chosen frame times against a fixed display and checks its label,
 * its log and the resolution it asks for. The meter counts a timer down, takes a reading when it
 * runs out, and takes a pixel off both sides on frames where the standing reading is under its
 * floor. The later tests run whole engine frames over small components that size a canvas, resize
 * a texture, shrink a prop before removing it, and log a scale.
 */
#include "game/ui/display.h"

#include <gtest/gtest.h>

#include "engine/core/display.h"
#include "engine/present/texture.h"
#include "engine/present/ui.h"
#include "tests/game/world.h"

namespace wobble {
namespace {

struct Meter {
    testing::World w;
    FixedDisplay screen{glm::ivec2(1080, 2340)};
    SetResolution* meter = nullptr;
    Text* label = nullptr;

    // The object stays dormant until its fields are set, so the component starts with them in
    // place. startReading stands until the first real reading: 60 is above a floor of 30, while 0
    // is below it at once.
    Meter(float refresh, float minFPS, float startReading = 60.0f) {
        w.engine.services().provide<Display>(&screen);
        label = w.scene().createObject("FPS").addComponent<Text>();
        SceneObject& o = w.dormant("Meter");
        meter = o.addComponent<SetResolution>();
        meter->refresh = refresh;
        meter->minFPS = minFPS;
        meter->avgFramerate = startReading;
        meter->m_Text = label;
        o.setActive(true);
    }
};

TEST(SetResolution, AReadingOnTheFrameTheTimerRunsOut) {
    Meter m(0.5f, 0.0f);
    // 1/32 and 0.5 are exact in binary, so sixteen steps bring the timer to exactly 0 and plain
    // equality holds. The loop takes fifteen of them, and the step after it reads 1 / dt = 32.
    const float dt = 1.0f / 32.0f;
    m.meter->step(dt);  // the restart frame: timer = refresh, no reading
    EXPECT_EQ(m.meter->timer, 0.5f);
    for (int f = 1; f < 16; ++f) {
        m.meter->step(dt);
        ASSERT_EQ(m.meter->avgFramerate, 60.0f) << "frame " << f;
    }
    m.meter->step(dt);
    EXPECT_EQ(m.meter->timer, 0.0f);
    EXPECT_EQ(m.meter->avgFramerate, 32.0f);
    EXPECT_EQ(m.label->text, "32 FPS");
    EXPECT_EQ(m.w.logCount("32"), 1);
    // The next frame restarts the timer and keeps the reading.
    m.meter->step(0.1f);
    EXPECT_EQ(m.meter->timer, 0.5f);
    EXPECT_EQ(m.meter->avgFramerate, 32.0f);
    EXPECT_EQ(m.w.logCount("32"), 2) << "the reading is logged on every frame";
    // ...at debug level, which a player's console does not print.
    EXPECT_EQ(m.w.engine.log().captured().back().level, LogLevel::Debug);
}

TEST(SetResolution, ReadingsAreTruncatedSinglePrecisionRates) {
    // The float nearest to 1/60 lies slightly above it, so its inverse falls just short of 60 and
    // truncates to 59; 1/30 gives 29 in the same way. 0.25 is exact and gives a full 4.
    const struct {
        float frameTime;
        const char* shown;
    } cases[] = {{0.03f, "33 FPS"}, {1.0f / 60.0f, "59 FPS"}, {1.0f / 30.0f, "29 FPS"}, {0.25f, "4 FPS"}};
    for (const auto& c : cases) {
        Meter m(0.0f, 0.0f);
        m.meter->timer = -1.0f;  // due at once
        m.meter->step(c.frameTime);
        m.meter->step(c.frameTime);
        EXPECT_EQ(m.label->text, c.shown) << c.frameTime;
    }
}

TEST(SetResolution, EachSlowFrameTakesAPixelOffEachSide) {
    Meter m(0.5f, 30.0f);
    m.meter->timer = 0.0f;
    m.meter->step(0.04f);        // restart
    // 0.01 is less than one frame, so the next step runs the timer out and reads 1 / 0.04 = 25.
    // That is under 30 and costs a pixel in the same step; nine more frames make ten.
    m.meter->timer = 0.01f;
    m.meter->step(0.04f);        // reading of 25, the first slow frame
    ASSERT_EQ(m.meter->avgFramerate, 25.0f);
    for (int f = 0; f < 9; ++f) m.meter->step(0.04f);
    EXPECT_EQ(m.meter->minQuality, 10);
    EXPECT_EQ(m.screen.resolution(), glm::ivec2(1070, 2330));
    EXPECT_TRUE(m.screen.fullScreen());
}

// What a window sees of the meter through the display service: fullscreen is
// asked for with the first lowered resolution, and a window following the
// request switches once, though the meter asks again on every slow frame.
TEST(SetResolution, ASlowReadingAsksTheDisplayForFullscreenOnce) {
    Meter m(0.5f, 30.0f, 60.0f);
    FullScreenRequests window(m.screen);
    int switches = 0;
    const auto frame = [&](float dt) {
        m.meter->step(dt);
        if (const std::optional<bool> full = window.next(m.screen)) {
            EXPECT_TRUE(*full);
            ++switches;
        }
    };
    // Twenty frames last a third of a second, short of the 0.5 s refresh, so the start value of 60
    // still stands. The fourth slow frame then runs the timer out, and the reading of 20 lowers
    // the resolution from there on.
    for (int f = 0; f < 20; ++f) frame(1.0f / 60.0f);
    EXPECT_FALSE(m.screen.fullScreen()) << "a steady 60 FPS asks for nothing";
    EXPECT_EQ(m.screen.changes(), 0);
    EXPECT_EQ(switches, 0);
    for (int f = 0; f < 40; ++f) frame(0.05f);  // 20 FPS, below the floor of 30
    EXPECT_TRUE(m.screen.fullScreen());
    EXPECT_GT(m.screen.changes(), 1);
    EXPECT_EQ(switches, 1);
}

TEST(SetResolution, BeforeTheFirstReadingALowStartValueShrinksEveryFrame) {
    Meter m(10.0f, 30.0f, 0.0f);
    m.w.frames(5);
    EXPECT_EQ(m.meter->minQuality, 5);
    EXPECT_EQ(m.screen.resolution(), glm::ivec2(1075, 2335));
}

TEST(SetResolution, TheResolutionStopsAtItsFloor) {
    Meter m(1000.0f, 30.0f, 0.0f);
    // Assigning into the member keeps its address, which the display service was given. The steps
    // add up to 50 s, short of the 1000 s refresh, so the reading stays 0 and the shrinking goes
    // on until the floor of 40 / 2; the long side ends at 90 - 20.
    m.screen = FixedDisplay(glm::ivec2(90, 40));
    for (int f = 0; f < 500; ++f) m.meter->step(0.1f);
    // Half the native size, here 20 pixels for the short side; never 0.
    EXPECT_EQ(m.meter->minQuality, 20);
    EXPECT_EQ(m.screen.resolution(), glm::ivec2(70, 20));
    EXPECT_EQ(SetResolution::floorOf(1), 1);
    EXPECT_EQ(SetResolution::floorOf(2340), 1170);
}

TEST(SETRESO, CanvasAndRectTakeTheNativeSize) {
    testing::World w;
    FixedDisplay screen(glm::ivec2(1080, 2340));
    w.engine.services().provide<Display>(&screen);
    SceneObject& canvasObject = w.scene().createObject("Canvas");
    Canvas* canvas = canvasObject.addComponent<Canvas>();
    canvas->referenceResolution = {540.0f, 960.0f};
    UIElement* rect = w.scene().createObject("Rect").addComponent<UIElement>();
    SceneObject& o = w.dormant("Sizer");
    auto* sizer = o.addComponent<SETRESO>();
    sizer->canvasScaler = canvas;
    sizer->rect = rect;
    o.setActive(true);
    w.frames(1);
    EXPECT_EQ(canvas->referenceResolution, glm::vec2(1080.0f, 2340.0f));
    EXPECT_EQ(rect->size, glm::vec2(1080.0f, 2340.0f));
}

TEST(ShrinkTexture, ResizedTo256AndUploadedOnce) {
    testing::World w;
    auto house = std::make_shared<Texture>();
    house->width = 512;
    house->height = 128;
    house->pixels.assign(512 * 128, 0xff00ff00u);
    house->pixels[0] = 0xffff0000u;
    auto* shrink = w.scene().createObject("Shrinker").addComponent<ShrinkTexture>();
    shrink->house = house;
    // Three frames with a single upload show that the resize is not repeated. The marked corner
    // keeps its value and does not bleed into the pixel beside it.
    w.frames(3);
    EXPECT_EQ(house->width, 256);
    EXPECT_EQ(house->height, 256);
    EXPECT_EQ(house->pixels.size(), 256u * 256u);
    EXPECT_EQ(house->pixels[0], 0xffff0000u);
    EXPECT_EQ(house->pixels[1], 0xff00ff00u);
    EXPECT_EQ(house->uploads, 1);
}

TEST(Resize, AHitPropShrinksOnceAndGoesTwoSecondsLater) {
    testing::World w;
    SceneObject& prop = w.scene().createObject("Lollipop");
    prop.setTag("Lollipop");
    prop.transform().setLocalScale(glm::vec3(2.0f));
    auto* resize = prop.addComponent<Resize>();
    w.frames(1);
    resize->startResize();
    // clamp(1/60 * 5) = 1/12 of the way to nothing, once.
    EXPECT_NEAR(prop.transform().localScale().x, 2.0f * (1.0f - 5.0f / 60.0f), 1e-5f);
    // The Ref turns false once the prop is destroyed, where a plain pointer would dangle.
    Ref<SceneObject> watched(&prop);
    w.seconds(1.9f);
    ASSERT_TRUE(watched);
    EXPECT_NEAR(watched->transform().localScale().x, 2.0f * (1.0f - 5.0f / 60.0f), 1e-5f);
    w.seconds(0.2f);
    EXPECT_FALSE(watched);
}

TEST(FindSize, LogsTheWorldScaleOfTheRedObject) {
    testing::World w;
    SceneObject& red = w.scene().createObject("Red");
    red.setTag("Red");
    red.transform().setLocalScale(glm::vec3(1.5f, 2.0f, 0.25f));
    w.scene().createObject("Probe").addComponent<FindSize>();
    w.frames(1);
    EXPECT_EQ(w.logCount("(1.5, 2, 0.25)"), 1);
}

}  // namespace
}  // namespace wobble
