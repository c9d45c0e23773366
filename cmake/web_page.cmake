# The browser build's programs: the page (build/web/: wobble.html, its
# script, its wasm and its data) and the same code as a command-line program
# for node, which runs headless with the desktop program's flags (for
# measuring the simulation and comparing runs without a browser).

set(WOBBLE_WEB_OUT "${CMAKE_SOURCE_DIR}/build/web" CACHE PATH "Where the page is written")
set(WOBBLE_FONT_FILES
  ${WOBBLE_FONT_DIR_HOST}/DejaVuSans.ttf
  ${WOBBLE_FONT_DIR_HOST}/DejaVuSans-Bold.ttf)
file(GLOB_RECURSE WOBBLE_DATA_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/*)

# The game's data and fonts, at the paths the program looks in: a package
# the page downloads beside its wasm, and inside the wasm for node (which
# would look for a package in the folder it was started from).
foreach(how preload embed)
  set(WOBBLE_WEB_${how} "SHELL:--${how}-file ${CMAKE_SOURCE_DIR}/data@/data")
  foreach(font ${WOBBLE_FONT_FILES})
    list(APPEND WOBBLE_WEB_${how} "SHELL:--${how}-file ${font}@${font}")
  endforeach()
endforeach()
foreach(font ${WOBBLE_FONT_FILES})
  if(NOT EXISTS ${font})
    message(FATAL_ERROR "missing font ${font} (fonts-dejavu-core)")
  endif()
endforeach()

set(WOBBLE_WEB_COMMON_LINK
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=64MB)

add_executable(wobble app/web/main.cpp)
wobble_target(wobble)
target_link_libraries(wobble PRIVATE wobble_app)
set_target_properties(wobble PROPERTIES
  SUFFIX ".html"
  RUNTIME_OUTPUT_DIRECTORY ${WOBBLE_WEB_OUT}
  LINK_DEPENDS "${CMAKE_SOURCE_DIR}/app/web/page.html;${WOBBLE_DATA_FILES}")
target_link_options(wobble PRIVATE
  ${WOBBLE_WEB_COMMON_LINK}
  ${WOBBLE_WEB_preload}
  -sENVIRONMENT=web
  "SHELL:--shell-file ${CMAKE_SOURCE_DIR}/app/web/page.html"
  # emscripten's HTML minifier crashes on this system's node.
  -sMINIFY_HTML=0
  # The preferences store lives in IndexedDB through emscripten's file system.
  -lidbfs.js
  -sFORCE_FILESYSTEM=1)

add_executable(wobble_node app/main.cpp)
wobble_target(wobble_node)
target_link_libraries(wobble_node PRIVATE wobble_app)
set_target_properties(wobble_node PROPERTIES LINK_DEPENDS "${WOBBLE_DATA_FILES}")
target_link_options(wobble_node PRIVATE
  ${WOBBLE_WEB_COMMON_LINK}
  ${WOBBLE_WEB_embed}
  -sENVIRONMENT=node
  # This emscripten predates node's fetch() and would fetch the wasm as a URL.
  -sWASM_ASYNC_COMPILATION=0
  # main()'s return value becomes node's exit code.
  -sEXIT_RUNTIME=1)
