/*
 * Tests pausing as a change of the engine's time scale: a pause sets it to 0 and a resume sets it
 * back to 1. The delays that show the button and hide the panel count game time, so they stand
 * still during a pause. The fixture puts both components on one object and collects the names of
 * engine events.
 */
#include "game/ui/pause.h"

#include <gtest/gtest.h>

#include "tests/game/world.h"

namespace wobble {
namespace {

struct PauseTest : ::testing::Test {
    testing::World w;
    SceneObject* button = nullptr;
    SceneObject* panel = nullptr;
    PauseGame* pause = nullptr;
    ResumeGame* resume = nullptr;
    std::vector<std::string> events;

    void SetUp() override {
        button = &w.scene().createObject("pauseButton");
        panel = &w.scene().createObject("pausePanel");
        SceneObject& ui = w.dormant("pauseUI");
        pause = ui.addComponent<PauseGame>();
        resume = ui.addComponent<ResumeGame>();
        pause->pauseButton = button;
        resume->pausePanel = panel;
        ui.setActive(true);
        w.engine.events().addListener([this](const std::string& type, const nlohmann::json&) { events.push_back(type); });
    }
    float scale() { return w.engine.time().timeScale(); }
};

TEST_F(PauseTest, ButtonHiddenForTheFirstThreeSeconds) {
    w.frames(1);
    EXPECT_FALSE(button->activeSelf());
    // With the first frame this is about 2.92 s, still short of three; 0.15 s more makes about
    // 3.07 s.
    w.seconds(2.9f);
    EXPECT_FALSE(button->activeSelf());
    w.seconds(0.15f);
    EXPECT_TRUE(button->activeSelf());
}

TEST_F(PauseTest, ButtonDelayCountsGameTime) {
    w.frames(1);
    pause->pauseGame();
    // Ten seconds of frames at a time scale of 0 add nothing to the three-second delay.
    w.seconds(10.0f);
    EXPECT_FALSE(button->activeSelf());
}

TEST_F(PauseTest, PauseThenResumeRunsTimeAgainAtOnce) {
    w.seconds(4.0f);
    button->setActive(false);  // the pause panel hides it in the scene
    EXPECT_EQ(scale(), 1.0f);
    pause->pauseGame();
    EXPECT_EQ(scale(), 0.0f);
    const double frozen = w.engine.time().time();
    w.frames(10);
    EXPECT_EQ(w.engine.time().time(), frozen);
    pause->resumeGame();
    EXPECT_EQ(scale(), 1.0f);
    EXPECT_TRUE(button->activeSelf());
    EXPECT_EQ(events, (std::vector<std::string>{"paused", "resumed"}));
}

TEST_F(PauseTest, PanelHidesATenthOfASecondAfterTheResume) {
    w.frames(1);
    pause->pauseGame();
    // Both operations on one button, the time scale first.
    pause->resumeGame();
    // The panel's delay starts here: five frames of 1/60 s are still under 0.1 s, and seven make
    // 0.117 s.
    resume->resumeGame();
    w.frames(5);  // 0.083 s
    EXPECT_TRUE(panel->activeSelf());
    w.frames(2);
    EXPECT_FALSE(panel->activeSelf());
}

TEST_F(PauseTest, PanelStaysWhileTimeIsStillStopped) {
    w.frames(1);
    pause->pauseGame();
    resume->resumeGame();
    w.seconds(5.0f);
    EXPECT_TRUE(panel->activeSelf());
    // A later resume lets the pending call run 0.1 s on.
    pause->resumeGame();
    w.frames(7);
    EXPECT_FALSE(panel->activeSelf());
}

}  // namespace
}  // namespace wobble
