#include "engine/platform/sdl_browser.h"

#include <string>

#include "engine/platform/sdl_library.h"

namespace wobble {

// SDL starts the system's opener directly with the address as one argument;
// no shell ever sees it.
bool SdlBrowser::launch(const std::string& address) {
    std::string error;
    return loadSdl(error) && sdl().SDL_OpenURL(address.c_str()) == 0;
}

}  // namespace wobble
