/*
 * Drives the sound settings through a small scene and checks what they store, play and light up. A
 * press or a direct write to the preferences changes a stored volume, a tick carries it to the
 * audio sources and the rows of ten indicator lights, and the tests then read all three. A missing
 * preference key has its own meaning: it plays as full volume, yet stepping starts from silence.
 * The later tests cover overlapping effects, the Volume component that follows the effect volume
 * at intervals, and behaviour while the game clock is stopped.
 */
#include "game/ui/sound_settings.h"

#include <gtest/gtest.h>

#include "engine/present/audio.h"
#include "tests/game/economy/economy_fixture.h"

namespace wobble {
namespace {

using testing::StoreWorld;

// Builds the settings on a dormant object and wires up the sources and both rows of lights before
// activating it, so the component wakes with its fields set. The raw pointers kept here let tests
// inspect the same objects the component drives.
struct SettingsScene : StoreWorld {
    SoundSettings* settings = nullptr;
    std::vector<AudioSource*> effects;
    AudioSource* music = nullptr;
    std::vector<SceneObject*> musicLights;
    std::vector<SceneObject*> sfxLights;

    explicit SettingsScene(bool devOptions = false) {
        SceneObject& o = w.dormant("SoundSettings");
        settings = o.addComponent<SoundSettings>();
        for (int i = 0; i < 2; ++i) {
            effects.push_back(w.scene().createObject("sfx" + std::to_string(i)).addComponent<AudioSource>());
            settings->sources.emplace_back(effects.back());
        }
        music = w.scene().createObject("music").addComponent<AudioSource>();
        settings->music = music;
        for (int i = 0; i < 10; ++i) {
            // Built with append: GCC 12's -Wrestrict misfires on "literal" + string
            // in optimised builds.
            musicLights.push_back(&w.scene().createObject(std::string("m").append(std::to_string(i))));
            sfxLights.push_back(&w.scene().createObject(std::string("s").append(std::to_string(i))));
            settings->thingies.emplace_back(musicLights.back());
            settings->sfxThingies.emplace_back(sfxLights.back());
        }
        settings->devOptions = devOptions;
        o.setActive(true);
    }

    // Each light's own active flag adds 0 or 1, so the result is the number of lights switched on.
    static int lit(const std::vector<SceneObject*>& lights) {
        int n = 0;
        for (auto* l : lights) n += l->activeSelf();
        return n;
    }
};

TEST(SoundSettings, AFreshInstallPlaysEverythingAtFullVolume) {
    SettingsScene s;
    // Switched off first so that the count of ten below proves the tick lit them, not that they
    // were created active.
    for (auto* l : s.musicLights) l->setActive(false);
    s.ticks(1);
    EXPECT_EQ(s.music->volume(), 1.0f);
    for (auto* e : s.effects) EXPECT_EQ(e->volume(), 1.0f);
    EXPECT_EQ(SettingsScene::lit(s.musicLights), 10);
    EXPECT_EQ(SettingsScene::lit(s.sfxLights), 10);
    EXPECT_FALSE(s.prefs.hasKey("MusicVolume")) << "nothing is written before a button press";
}

TEST(SoundSettings, AFirstPressStepsFromSilence) {
    SettingsScene s;
    // With no key stored, a decrease counts from zero and is refused, so nothing is written.
    s.settings->decreaseMusicVolume();
    s.settings->decreaseSFXVolume();
    EXPECT_FALSE(s.prefs.hasKey("MusicVolume"));
    EXPECT_FALSE(s.prefs.hasKey("SFXVolume"));

    // Steps from 0 to 0.1, although the music was playing at 1.0 while the key was absent.
    s.settings->increaseMusicVolume();
    s.ticks(1);
    EXPECT_EQ(s.prefs.getFloat("MusicVolume"), 0.1f);
    EXPECT_EQ(s.music->volume(), 0.1f);
    EXPECT_EQ(SettingsScene::lit(s.musicLights), 1);
    // The effects key is still absent, so that row stays at full: the two channels do not affect
    // each other.
    EXPECT_EQ(SettingsScene::lit(s.sfxLights), 10);
}

// Ten presses up, then down past zero, in single precision: the values the
// store holds and how many indicators are lit after each press.
TEST(SoundSettings, VolumeStepsStoreTheSinglePrecisionSums) {
    struct Step {
        float stored;
        int lit;
    };
    // Compared exactly, so rounding matters: 0.6f plus 0.1f is stored as 0.70000005f, and the
    // tenth press lands slightly above 1.
    const Step up[] = {{0.1f, 1},         {0.2f, 2},        {0.3f, 3},       {0.4f, 4},
                       {0.5f, 5},         {0.6f, 6},        {0.70000005f, 7}, {0.80000007f, 8},
                       {0.9000001f, 9},   {1.0000001f, 10}};
    // The way down does not retrace the way up: 0.3f minus 0.1f gives 0.20000002f. The tenth press
    // leaves 1.4901161e-08f, which is still above zero, so an eleventh is accepted and stores a
    // negative value. Only the twelfth is refused.
    const Step down[] = {{0.9000001f, 9}, {0.80000007f, 8}, {0.70000005f, 7}, {0.6f, 6},
                         {0.5f, 5},       {0.4f, 4},        {0.3f, 3},        {0.20000002f, 2},
                         {0.10000002f, 1}, {1.4901161e-08f, 0}, {-0.09999999f, 0}};
    // Member pointers let one loop run the same presses on both channels; the lights pointer is
    // bound to each new scene through s.*ch.lights.
    struct Channel {
        const char* key;
        void (SoundSettings::*plus)();
        void (SoundSettings::*minus)();
        std::vector<SceneObject*> SettingsScene::*lights;
    } channels[] = {
        {"MusicVolume", &SoundSettings::increaseMusicVolume, &SoundSettings::decreaseMusicVolume,
         &SettingsScene::musicLights},
        {"SFXVolume", &SoundSettings::increaseSFXVolume, &SoundSettings::decreaseSFXVolume, &SettingsScene::sfxLights},
    };
    for (const Channel& ch : channels) {
        SCOPED_TRACE(ch.key);
        SettingsScene s;
        auto press = [&](void (SoundSettings::*op)(), const Step& expect, int n) {
            (s.settings->*op)();
            s.ticks(1);
            SCOPED_TRACE(n);
            EXPECT_EQ(s.prefs.getFloat(ch.key), expect.stored);
            EXPECT_EQ(SettingsScene::lit(s.*ch.lights), expect.lit);
        };
        for (int i = 0; i < 10; ++i) press(ch.plus, up[i], i + 1);
        press(ch.plus, up[9], 11);  // refused at the top
        for (int i = 0; i < 11; ++i) press(ch.minus, down[i], i + 1);
        press(ch.minus, down[10], 12);  // refused below zero
    }
}

TEST(SoundSettings, AVolumeJustBelowATenthLeavesItsIndicatorOff) {
    SettingsScene s;
    // The largest lights-on count here is seven because the value falls just short of 0.8; index 7
    // is the eighth light. Writing the preference directly shows that a tick picks up changes not
    // made by a press.
    s.prefs.setFloat("SFXVolume", 0.79999995f);
    s.ticks(1);
    EXPECT_EQ(SettingsScene::lit(s.sfxLights), 7);
    EXPECT_FALSE(s.sfxLights[7]->activeSelf());
    EXPECT_EQ(s.effects[0]->volume(), 0.79999995f);
}

TEST(SoundSettings, TheDeveloperKeyRestoresFullVolumeOnlyWhenEnabled) {
    for (bool dev : {false, true}) {
        SCOPED_TRACE(dev);
        SettingsScene s(dev);
        s.prefs.setFloat("MusicVolume", 0.3f);
        s.prefs.setFloat("SFXVolume", 0.2f);
        s.w.engine.inputFeed().keyDown("h");
        s.ticks(1);
        s.w.engine.inputFeed().keyUp("h");
        s.ticks(1);
        // With the option on, the key press removes both stored values instead of writing 1.0, and
        // the missing keys then play at full volume. With it off, 0.3 and 0.2 survive.
        EXPECT_EQ(s.prefs.hasKey("MusicVolume"), !dev);
        EXPECT_EQ(s.prefs.hasKey("SFXVolume"), !dev);
        EXPECT_EQ(s.music->volume(), dev ? 1.0f : 0.3f);
        EXPECT_EQ(SettingsScene::lit(s.musicLights), dev ? 10 : 3);
        EXPECT_EQ(SettingsScene::lit(s.sfxLights), dev ? 10 : 2);
    }
}

TEST(SoundSettings, EffectsOverlapOnTheSecondSource) {
    SettingsScene s;
    auto clip = std::make_shared<AudioClip>();
    clip->samples.assign(44100, 1000);  // one second
    s.settings->playSoundEffect(clip);
    // Six frames of 1/60 s are 0.1 s, so the first one-second clip is still playing when the
    // second starts.
    s.w.frames(6);
    s.settings->playSoundEffect(clip);
    EXPECT_EQ(s.effects[1]->playingCount(), 2);
    EXPECT_EQ(s.effects[0]->playingCount(), 0);
}

TEST(Volume, FollowsTheEffectVolumeWithinHalfASecond) {
    SettingsScene s;
    s.prefs.setFloat("SFXVolume", 0.5f);
    auto* source = s.w.scene().createObject("jingle").addComponent<AudioSource>();
    SceneObject& o = s.w.dormant("Volume");
    auto* volume = o.addComponent<Volume>();
    volume->audio = source;
    o.setActive(true);

    s.settings->decreaseSFXVolume();
    // A tick is 0.02 s, so 24 of them stop just short of the half-second refresh and two more, at
    // 0.52 s, pass it.
    s.ticks(24);  // 0.48 s
    EXPECT_EQ(s.effects[0]->volume(), 0.4f) << "the settings' own sources follow at once";
    EXPECT_EQ(source->volume(), 1.0f) << "not refreshed yet";
    s.ticks(2);
    EXPECT_EQ(source->volume(), 0.4f);
    EXPECT_EQ(volume->sfx, 0.4f);

    s.settings->decreaseSFXVolume();
    // Again 0.52 s, enough to contain a refresh wherever the previous one fell.
    s.ticks(26);
    EXPECT_EQ(source->volume(), 0.3f);

    // Game time: a stopped clock holds the refresh.
    s.settings->decreaseSFXVolume();
    s.w.engine.time().setTimeScale(0.0f);
    // These ticks would span 2 s of running time, yet the source keeps 0.3 although the press
    // before them lowered the setting again.
    s.ticks(100);
    EXPECT_EQ(source->volume(), 0.3f);
}

}  // namespace
}  // namespace wobble

namespace wobble {
namespace {

TEST(SoundSettings, APressWhilePausedShowsAtOnce) {
    SettingsScene s;
    s.ticks(1);
    s.w.engine.time().setTimeScale(0.0f);
    // No tick follows the presses, so the light and the volume must be updated by the press
    // itself.
    s.settings->increaseMusicVolume();  // fresh install: from silence to 0.1
    s.settings->decreaseSFXVolume();
    EXPECT_EQ(SettingsScene::lit(s.musicLights), 1);
    EXPECT_FLOAT_EQ(s.music->volume(), 0.1f);
}

}  // namespace
}  // namespace wobble
