#include "engine/platform/sdl_browser.h"

#include <SDL.h>

namespace wobble {

// SDL starts the system's opener directly with the address as one argument;
// no shell ever sees it.
bool SdlBrowser::launch(const std::string& address) { return SDL_OpenURL(address.c_str()) == 0; }

}  // namespace wobble
