#pragma once

// The SDL and SDL_mixer entry points the front end calls, reached through
// tables instead of by name. On the Linux desktop the program opens the two
// libraries only when it opens a window or the sound device: a headless run
// (tests, autoplay, the benchmark) then never maps them, nor the sixty-odd
// libraries (X11, Wayland, PulseAudio, the music decoders) that they bring
// with them, which cost more than the rest of start-up together. Elsewhere
// (the browser, phones) SDL is linked into the program and the tables point
// straight at it.

#include <SDL.h>
#include <SDL_mixer.h>

#include <string>

// Every function is listed once here; the tables and their loading follow
// from the lists.
#define WOBBLE_SDL_FUNCTIONS(X)                                                                                  \
    X(SDL_BuildAudioCVT)                                                                                         \
    X(SDL_ConvertAudio) X(SDL_CreateWindow) X(SDL_DestroyWindow) X(SDL_GetError) X(SDL_GetWindowFlags)          \
    X(SDL_GetWindowSize) X(SDL_GL_CreateContext) X(SDL_GL_DeleteContext) X(SDL_GL_GetDrawableSize)               \
    X(SDL_GL_MakeCurrent) X(SDL_GL_ResetAttributes) X(SDL_GL_SetAttribute) X(SDL_GL_SetSwapInterval)             \
    X(SDL_GL_SwapWindow) X(SDL_InitSubSystem) X(SDL_OpenURL) X(SDL_PollEvent) X(SDL_QuitSubSystem)              \
    X(SDL_SetHint) X(SDL_SetWindowFullscreen)

#define WOBBLE_MIXER_FUNCTIONS(X)                                                                                \
    X(Mix_AllocateChannels)                                                                                      \
    X(Mix_CloseAudio) X(Mix_FreeChunk) X(Mix_GetChunk) X(Mix_HaltChannel) X(Mix_OpenAudio) X(Mix_Pause)         \
    X(Mix_PlayChannelTimed) X(Mix_Playing) X(Mix_QuerySpec) X(Mix_QuickLoad_RAW) X(Mix_Resume) X(Mix_Volume)

namespace wobble {

#define WOBBLE_SDL_SLOT(name) decltype(&::name) name = nullptr;
struct SdlFunctions {
    WOBBLE_SDL_FUNCTIONS(WOBBLE_SDL_SLOT)
};
struct MixerFunctions {
    WOBBLE_MIXER_FUNCTIONS(WOBBLE_SDL_SLOT)
};
#undef WOBBLE_SDL_SLOT

// Opens SDL (once; later calls only answer). False with `error` set when
// the library or one of its functions cannot be found; the tables are then
// not to be used.
bool loadSdl(std::string& error);
// SDL_mixer, and SDL before it.
bool loadMixer(std::string& error);

// The tables, valid once the matching load succeeded.
const SdlFunctions& sdl();
const MixerFunctions& mixer();

}  // namespace wobble
