#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace wobble {

template <class T>
class Fields;
class Generator;
class TwoLanesGenerator;

// Alternates the road between a 15-second one-lane stretch and a 30-second
// two-lane stretch. The generator switched on first reads the other's spawn
// point while that one is still enabled, so the road continues without a
// seam or an overlap.
class LanesManeger : public Component {
public:
    Ref<Generator> oneLanegenerator;
    Ref<TwoLanesGenerator> twoLanesGenerator;

    void onEnable() override;
    static void describe(Fields<LanesManeger>& f);

private:
    Sequence oneLane();
    Sequence twoLanes();
};

}  // namespace wobble
