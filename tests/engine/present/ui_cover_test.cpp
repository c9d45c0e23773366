#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/present/ui.h"
#include "engine/present/ui_cover.h"

namespace wobble {
namespace {

// Elements under a card go fully transparent while either card is shown
// and get back exactly the alpha they had, whichever card was shown.
TEST(HideUnderCards, HidesWhileAnyCardIsShownAndRestoresOwnAlpha) {
    Engine engine;
    SceneObject& canvas = engine.scene().createObject("Canvas");
    canvas.addComponent<Canvas>();
    const auto child = [&](const char* name) -> SceneObject& {
        SceneObject& o = engine.scene().createObject(name);
        o.transform().setParent(&canvas.transform());
        return o;
    };
    Text* score = child("Score").addComponent<Text>();
    Image* pause = child("Pause").addComponent<Image>();
    pause->alpha = 0.6f;
    SceneObject& revive = child("Revive");
    SceneObject& over = child("Over");
    revive.setActive(false);
    over.setActive(false);
    HideUnderCards* cover = canvas.addComponent<HideUnderCards>();
    cover->cards = {Ref<SceneObject>(&revive), Ref<SceneObject>(&over)};
    cover->hidden = {Ref<UIElement>(score), Ref<UIElement>(pause)};

    const float dt = 1.0f / 60.0f;
    engine.frame(dt);
    EXPECT_EQ(score->alpha, 1.0f);
    for (SceneObject* card : {&revive, &over}) {
        card->setActive(true);
        engine.frame(dt);
        EXPECT_EQ(score->effectiveAlpha(), 0.0f) << card->name();
        EXPECT_EQ(pause->effectiveAlpha(), 0.0f) << card->name();
        card->setActive(false);
        engine.frame(dt);
        EXPECT_EQ(score->alpha, 1.0f) << card->name();
        EXPECT_EQ(pause->alpha, 0.6f) << card->name();
    }
    // One card handing over to the other keeps them hidden throughout.
    revive.setActive(true);
    engine.frame(dt);
    over.setActive(true);
    revive.setActive(false);
    engine.frame(dt);
    EXPECT_EQ(score->alpha, 0.0f);
}

}  // namespace
}  // namespace wobble
