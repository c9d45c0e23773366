/*
 * Loads a whole scene from JSON and checks that fields, references and operations bind by name,
 * judged by what ends up on the labels and in the store. The test registers the component types,
 * seeds the store, writes the scene to a temporary file and loads it. Ticks then carry the stored
 * and counted values to the labels, and button clicks and calls by name reach the operations.
 * References such as @totals use an object's id, while the lookups in the test use its name.
 */
#include "tests/test_temp.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/present/audio.h"
#include "engine/present/present_module.h"
#include "engine/scene/scene_manager.h"
#include "game/economy/counters.h"
#include "game/economy/show_score.h"
#include "game/economy_module.h"
#include "game/ui/overlays.h"
#include "game/ui/sound_settings.h"
#include "tests/game/economy/economy_fixture.h"

namespace wobble {
namespace {

// A run HUD, the settings panel and the overlays as scene data, with every
// field the economy and overlay components register, and buttons bound to
// their operations by name.
const char* kScene = R"({
  "name": "Economy Scene",
  "objects": [
    {"id": "player", "name": "Player", "tag": "Player", "position": [0, 1, 42.7]},
    {"id": "scoreText", "name": "ScoreText", "components": [{"type": "Text"}]},
    {"id": "score", "name": "Score", "components": [{"type": "Text"}]},
    {"id": "coinsText", "name": "CoinsText", "components": [{"type": "Text"}]},
    {"id": "coins", "name": "Coins", "components": [{"type": "Text"}]},
    {"id": "jellies", "name": "Jellies", "components": [{"type": "Text"}]},
    {"id": "totalJellies", "name": "TotalJelliesText", "components": [{"type": "Text"}]},
    {"id": "totalCoins", "name": "TotalCoinsText", "components": [{"type": "Text"}]},
    {"id": "shields", "name": "ShieldsText", "components": [{"type": "Text"}]},
    {"id": "reward", "name": "RewardText", "components": [{"type": "Text"}]},
    {"id": "tip", "name": "Tip", "components": [{"type": "Text"}]},
    {"id": "totals", "name": "Totals", "components": [
      {"type": "TotalJellies", "fields": {"jellies": "@totalJellies", "coins": "@totalCoins"}},
      {"type": "TotalShields", "fields": {"shieldsCount": "@shields"}}]},
    {"id": "run", "name": "Run", "components": [
      {"type": "ScoreSystem", "fields": {"scoreText": "@scoreText", "player": "@player", "score": "@score",
                                         "shields": "@totals", "jellies": "@totals"}},
      {"type": "CoinsSystem", "fields": {"coinsText": "@coinsText", "coins": "@coins",
                                         "totalCoins": "@totals", "jellies": "@jellies"}},
      {"type": "PlayTime", "fields": {"coinsText": "@reward"}},
      {"type": "lerpScore", "fields": {"lerp": false, "score": 10}}]},
    {"id": "gameOver", "name": "GameOver", "active": false, "components": [
      {"type": "ShowScore", "fields": {"score": "@run", "coins": "@run", "scoreText": "@scoreText",
                                       "coinsText": "@coinsText"}}]},
    {"id": "sfx0", "name": "Sfx0", "components": [{"type": "AudioSource"}]},
    {"id": "sfx1", "name": "Sfx1", "components": [{"type": "AudioSource"}]},
    {"id": "music", "name": "Music", "components": [{"type": "AudioSource", "fields": {"music": true}}]},
    {"id": "m", "name": "MusicLight"},
    {"id": "s", "name": "SfxLight"},
    {"id": "sound", "name": "Sound", "components": [
      {"type": "SoundSettings", "fields": {"sources": ["@sfx0", "@sfx1"], "music": "@music",
                                           "thingies": ["@m", "@m", "@m", "@m", "@m", "@m", "@m", "@m", "@m", "@m"],
                                           "sfxThingies": ["@s", "@s", "@s", "@s", "@s", "@s", "@s", "@s", "@s", "@s"],
                                           "devOptions": false}},
      {"type": "Volume", "fields": {"audio": "@sfx0"}}]},
    {"id": "musicUp", "name": "MusicUp", "components": [{"type": "Button", "fields": {
      "target": "@sound", "component": "SoundSettings", "operation": "increaseMusicVolume"}}]},
    {"id": "ppPanel", "name": "PPPanel"},
    {"id": "pp", "name": "PP", "components": [{"type": "PPOpener", "fields": {"ppPanel": "@ppPanel"}}]},
    {"id": "accept", "name": "Accept", "components": [{"type": "Button", "fields": {
      "target": "@pp", "component": "PPOpener", "operation": "Accept"}}]},
    {"id": "hints", "name": "Hints", "components": [
      {"type": "RandomHints", "fields": {"tips": ["Double tap for a shield"], "tip": "@tip"}}]},
    {"id": "anim", "name": "Anim", "components": [
      {"type": "Animator"},
      {"type": "Blur", "fields": {"blur": "@anim"}},
      {"type": "Curver", "fields": {"curver": "@anim"}}]},
    {"id": "bar", "name": "Bar", "components": [
      {"type": "Image"}, {"type": "HealthBar", "fields": {"healthBar": "@bar"}}]},
    {"id": "countDown", "name": "CountDown", "active": false, "components": [
      {"type": "Slider", "fields": {"minValue": 0, "maxValue": 7}},
      {"type": "CountDown", "fields": {"countDown": "@countDown"}}]}
  ]
})";

// One object can serve several fields: @totals carries both TotalJellies and TotalShields, and the
// fields shields, jellies and totalCoins all name it. Some components, such as HealthBar and
// CountDown, refer to the object they sit on.
TEST(EconomySceneData, EveryRegisteredFieldAndOperationBindsFromSceneData) {
    // Registration has to come before the load, because the scene names its component types by
    // strings.
    registerPresentComponents();
    registerEconomyAndUiComponents();
    testing::StoreWorld s;
    // The seeds differ from each other, so a label wired to the wrong value would show a wrong
    // number below.
    s.prefs.setInt("Coins", 5);
    s.prefs.setInt("ShieldCount", 3);
    s.prefs.setFloat("PlayTime", 12.5f);

    const auto file = uniqueTempPath("wobble_economy_scene");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the loader opens it.
    std::ofstream(file) << kScene;
    std::vector<std::string> errors;
    const bool ok = s.w.engine.sceneManager().loadSceneFile(file, &errors);
    // The file is removed before the assertions, since a failed ASSERT_TRUE leaves the test at
    // once and would leave the file behind.
    std::filesystem::remove(file);
    // Each load error is reported as its own failure first; the assertion after it would otherwise
    // end the test without saying what did not bind.
    for (const auto& e : errors) ADD_FAILURE() << e;
    ASSERT_TRUE(ok);

    Scene& scene = s.w.scene();
    // The name must exist in the scene and carry a Text, as neither pointer is checked. The object
    // is looked up on each call, so the text is the current one.
    auto text = [&](const char* name) { return scene.findByName(name)->getComponent<Text>()->text; };
    auto* coins = scene.findComponent<CoinsSystem>();
    ASSERT_NE(coins, nullptr);
    // One tick lets the loaded components run before a coin is gained, and the second lets the
    // labels take up the new amounts.
    s.ticks(1);
    coins->gainCoins(1);
    s.ticks(1);
    // The figures trace back to their sources: the player's z of 42.7 shows as 42, the 5 stored
    // coins and the 1 gained make 6, and the stored 12.5 of play time shows as 12.
    EXPECT_EQ(text("Score"), "42");
    EXPECT_EQ(text("CoinsText"), "1");
    EXPECT_EQ(text("TotalCoinsText"), "6");
    EXPECT_EQ(text("ShieldsText"), "3");
    EXPECT_EQ(text("RewardText"), "12");
    EXPECT_EQ(text("Tip"), "Double tap for a shield");
    EXPECT_TRUE(scene.findByName("PPPanel")->activeSelf());

    // The click passes through the three strings in the scene: the target object, the component on
    // it and the operation. A stored 0.1 shows that the call arrived at increaseMusicVolume.
    scene.findByName("MusicUp")->getComponent<Button>()->click();
    EXPECT_EQ(s.prefs.getFloat("MusicVolume"), 0.1f);
    scene.findByName("Accept")->getComponent<Button>()->click();
    EXPECT_EQ(s.prefs.getInt("FirstTimePP"), 1);

    // For the operations from here on, only the returned true is checked, which shows that the
    // name was found, not what the operation did. The compiler cannot check these strings, so a
    // renamed operation shows up here, at run time.
    for (const char* op : {"PrivacyPolicy", "Disclosure", "Reject"})
        EXPECT_TRUE(scene.findComponent<PPOpener>()->callOperation(op)) << op;
    EXPECT_TRUE(scene.findComponent<Blur>()->callOperation("blurfalse"));
    EXPECT_TRUE(scene.findComponent<Curver>()->callOperation("startCurving"));
    EXPECT_TRUE(scene.findComponent<lerpScore>()->callOperation("lerpScoreNow"));
    for (const char* op : {"increaseSFXVolume", "decreaseSFXVolume", "decreaseMusicVolume"})
        EXPECT_TRUE(scene.findComponent<SoundSettings>()->callOperation(op)) << op;
}

}  // namespace
}  // namespace wobble
