#include "engine/platform/sdl_library.h"

#if defined(__linux__) && !defined(__ANDROID__) && !defined(__EMSCRIPTEN__)
#define WOBBLE_SDL_OPENED_AT_RUN_TIME 1
#include <dlfcn.h>
#endif

namespace wobble {

namespace {

SdlFunctions sdlTable;
MixerFunctions mixerTable;

#ifdef WOBBLE_SDL_OPENED_AT_RUN_TIME

// The libraries by their ABI names: any SDL 2 release serves.
constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";
constexpr const char* kMixerLibrary = "libSDL2_mixer-2.0.so.0";

// Opens `library` and fills `table` from it; the answer is kept, so a missing
// library is looked for once.
template <typename Table, typename Fill>
bool open(const char* library, Table& table, Fill fill, std::string& kept, int& state, std::string& error) {
    if (state == 0) {
        // Kept open for the life of the process: SDL's own threads and
        // exit handlers may still run from it.
        void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            kept = std::string("cannot load ") + library + ": " + (why ? why : "not found");
        } else {
            kept = fill(handle, table);
        }
        state = kept.empty() ? 1 : -1;
    }
    if (state < 0) error = kept;
    return state > 0;
}

template <typename Fn>
std::string find(void* handle, const char* library, const char* name, Fn& slot) {
    void* address = dlsym(handle, name);
    if (!address) return std::string(library) + " has no " + name;
    // POSIX: an object pointer from dlsym may be cast to a function pointer.
    slot = reinterpret_cast<Fn>(address);
    return {};
}

std::string fillSdl(void* handle, SdlFunctions& t) {
    std::string missing;
#define WOBBLE_SDL_FIND(name) \
    if (missing.empty()) missing = find(handle, kSdlLibrary, #name, t.name);
    WOBBLE_SDL_FUNCTIONS(WOBBLE_SDL_FIND)
#undef WOBBLE_SDL_FIND
    return missing;
}

std::string fillMixer(void* handle, MixerFunctions& t) {
    std::string missing;
#define WOBBLE_SDL_FIND(name) \
    if (missing.empty()) missing = find(handle, kMixerLibrary, #name, t.name);
    WOBBLE_MIXER_FUNCTIONS(WOBBLE_SDL_FIND)
#undef WOBBLE_SDL_FIND
    return missing;
}

#endif

}  // namespace

bool loadSdl(std::string& error) {
#ifdef WOBBLE_SDL_OPENED_AT_RUN_TIME
    static std::string kept;
    static int state = 0;
    return open(kSdlLibrary, sdlTable, fillSdl, kept, state, error);
#else
    (void)error;
#define WOBBLE_SDL_LINKED(name) sdlTable.name = &::name;
    WOBBLE_SDL_FUNCTIONS(WOBBLE_SDL_LINKED)
#undef WOBBLE_SDL_LINKED
    return true;
#endif
}

bool loadMixer(std::string& error) {
    if (!loadSdl(error)) return false;
#ifdef WOBBLE_SDL_OPENED_AT_RUN_TIME
    static std::string kept;
    static int state = 0;
    return open(kMixerLibrary, mixerTable, fillMixer, kept, state, error);
#else
#define WOBBLE_SDL_LINKED(name) mixerTable.name = &::name;
    WOBBLE_MIXER_FUNCTIONS(WOBBLE_SDL_LINKED)
#undef WOBBLE_SDL_LINKED
    return true;
#endif
}

const SdlFunctions& sdl() { return sdlTable; }
const MixerFunctions& mixer() { return mixerTable; }

}  // namespace wobble
