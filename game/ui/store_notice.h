#pragma once

// Tells the player, in the menu, when the saved progress could not be read
// at this launch: the store moved the unreadable file aside and started
// empty, which would otherwise look like every coin and upgrade vanished.
// The notice says so and where the old file was kept, and stays until the
// player closes it; once closed it is not shown again in this launch.

#include <cstddef>
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace wobble {

template <class T>
class Fields;
class Text;
struct PrefsRecovery;

class StoreNotice : public Component {
public:
    Ref<SceneObject> panel;
    Ref<Text> message;

    void onStart() override;
    // Bound to the notice's close button.
    void dismiss();
    static void describe(Fields<StoreNotice>& f);

    // Characters of a path that fit on one line of the message.
    static constexpr size_t kPathLineChars = 38;

    static std::string messageFor(const PrefsRecovery& recovery);
    // The path in lines of at most kPathLineChars, broken after a "/".
    static std::string pathLines(const std::string& path);
};

}  // namespace wobble
