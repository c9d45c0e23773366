#pragma once

// The reward buttons' side of rewarded videos, and the scene data's way to
// the surviving ad manager from any scene.

#include "engine/core/component.h"

namespace wobble {

template <class T>
class Fields;

// Each operation marks its reward as pending on the surviving manager and
// asks it for a rewarded video; the grant is paid when a video completes.
class AdLoader : public Component {
public:
    void GiveShield();
    void GiveJellies();
    void DoubleCoins();
    void Revive();
    static void describe(Fields<AdLoader>& f);
};

// Banner and interstitial calls for buttons and animation events. A scene
// loaded after the first one loses its own manager object at creation, so
// anything it binds to that object would call nothing; these go to the
// manager that survived.
class AdsManagerCalls : public Component {
public:
    void ShowBanner();
    void HideBanner();
    void ShowInterstitial();
    static void describe(Fields<AdsManagerCalls>& f);
};

}  // namespace wobble
