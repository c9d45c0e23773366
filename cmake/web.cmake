# The browser build's libraries, built by scripts/web/build_libs.sh from
# Debian's sources into folders listed in WOBBLE_WEB_LIBS. They are given the
# target names the desktop build gets from find_package and pkg-config, so
# the rest of the tree links the same way on both.
#
# emscripten's ports are not used: they download their sources. The SDL libraries
# are linked by full path, since -lSDL2 or -lSDL2_mixer would switch the
# port back on.

if(NOT WOBBLE_WEB_LIBS)
  message(FATAL_ERROR "WOBBLE_WEB_LIBS is empty: configure the web build through scripts/build web")
endif()

function(wobble_web_find out kind name)
  if(kind STREQUAL "lib")
    find_library(${out} NAMES ${name} PATHS ${WOBBLE_WEB_LIBS} PATH_SUFFIXES lib
                 NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  else()
    find_path(${out} NAMES ${name} PATHS ${WOBBLE_WEB_LIBS} PATH_SUFFIXES include
              NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  endif()
endfunction()

function(wobble_web_target name)
  cmake_parse_arguments(arg "" "" "INCLUDES;LIBS;OPTIONS" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  if(arg_INCLUDES)
    set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${arg_INCLUDES}")
    # Third-party headers come in as SYSTEM, as on desktop.
    set_target_properties(${name} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${arg_INCLUDES}")
  endif()
  if(arg_LIBS)
    set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${arg_LIBS}")
  endif()
  if(arg_OPTIONS)
    set_target_properties(${name} PROPERTIES INTERFACE_LINK_OPTIONS "${arg_OPTIONS}")
  endif()
endfunction()

wobble_web_find(WEB_SQLITE_INCLUDE inc sqlite3.h)
wobble_web_find(WEB_SQLITE_LIB lib libsqlite3.a)
wobble_web_target(SQLite::SQLite3 INCLUDES ${WEB_SQLITE_INCLUDE} LIBS ${WEB_SQLITE_LIB})

wobble_web_find(WEB_JSON_INCLUDE inc nlohmann/json.hpp)
wobble_web_target(nlohmann_json::nlohmann_json INCLUDES ${WEB_JSON_INCLUDE})
wobble_web_find(WEB_GLM_INCLUDE inc glm/glm.hpp)
wobble_web_target(glm::glm INCLUDES ${WEB_GLM_INCLUDE})

# The page has one thread; nothing on its path starts another.
wobble_web_target(Threads::Threads)

wobble_web_find(WEB_BULLET_INCLUDE inc bullet/btBulletDynamicsCommon.h)
foreach(lib BulletDynamics BulletCollision LinearMath)
  wobble_web_find(WEB_${lib} lib lib${lib}.a)
endforeach()
wobble_web_target(PkgConfig::BULLET INCLUDES ${WEB_BULLET_INCLUDE}/bullet
  LIBS ${WEB_BulletDynamics} ${WEB_BulletCollision} ${WEB_LinearMath})
set(BULLET_INCLUDE_DIRS ${WEB_BULLET_INCLUDE}/bullet)

if(WOBBLE_WINDOWED)
  # SDL's audio resumes the page's AudioContext on the first touch through
  # these helpers, which emscripten leaves out unless asked. They go through a
  # file because no shell or make quoting keeps their '$' intact.
  set(WEB_LIBRARY_FUNCS ${CMAKE_BINARY_DIR}/library_funcs.json)
  file(WRITE ${WEB_LIBRARY_FUNCS} "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")
  wobble_web_find(WEB_SDL_INCLUDE inc SDL2/SDL.h)
  wobble_web_find(WEB_MIXER_INCLUDE inc SDL2/SDL_mixer.h)
  wobble_web_find(WEB_SDL_LIB lib libSDL2.a)
  wobble_web_find(WEB_MIXER_LIB lib libSDL2_mixer.a)
  wobble_web_target(PkgConfig::SDL2
    INCLUDES ${WEB_SDL_INCLUDE}/SDL2 ${WEB_MIXER_INCLUDE}/SDL2
    LIBS ${WEB_MIXER_LIB} ${WEB_SDL_LIB}
    OPTIONS "-sUSE_SDL=0" "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${WEB_LIBRARY_FUNCS}")
  # WebGL 2 only: the renderer's shaders are OpenGL ES 3.0.
  wobble_web_target(PkgConfig::EPOXY OPTIONS "-sMIN_WEBGL_VERSION=2" "-sMAX_WEBGL_VERSION=2")
endif()

# A sequence resumes the next coroutine as a tail call (symmetric transfer),
# which WebAssembly expresses only with its tail-call instructions.
add_compile_options(-mtail-call)
add_link_options(-mtail-call)
