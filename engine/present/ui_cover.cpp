/*
 * Makes the listed elements transparent while any listed card is active, and puts their alpha back
 * when none is or when the component is disabled.
 */
#include "engine/present/ui_cover.h"

#include "engine/core/scene_object.h"
#include "engine/present/ui.h"
#include "engine/scene/registry.h"

namespace wobble {

void HideUnderCards::describe(Fields<HideUnderCards>& f) {
    f.field("cards", &HideUnderCards::cards);
    f.field("hidden", &HideUnderCards::hidden);
}

void HideUnderCards::onFrame() {
    bool covered = false;
    for (const Ref<SceneObject>& card : cards)
        if (card && card->activeInHierarchy()) covered = true;
    // Acts only on a change: saving again while covered would store the zeros written below.
    if (covered == covered_) return;
    if (!covered) {
        restore();
        return;
    }
    covered_ = true;
    // Saved by index, so hidden must keep its order while covered.
    savedAlpha_.assign(hidden.size(), 1.0f);
    for (size_t i = 0; i < hidden.size(); ++i) {
        if (!hidden[i]) continue;
        savedAlpha_[i] = hidden[i]->alpha;
        hidden[i]->alpha = 0.0f;
    }
}

void HideUnderCards::onDisable() { restore(); }

void HideUnderCards::restore() {
    if (!covered_) return;
    covered_ = false;
    for (size_t i = 0; i < hidden.size() && i < savedAlpha_.size(); ++i)
        if (hidden[i]) hidden[i]->alpha = savedAlpha_[i];
}

}  // namespace wobble
