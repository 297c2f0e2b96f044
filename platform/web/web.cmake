# The browser build: the web platform, the page's main() and the site folder (scripts/web.sh).
set(GLIMMORA_SITE_DIR "${CMAKE_BINARY_DIR}/site" CACHE PATH "Where the `site` target puts the static site")
set(WEB_DIR ${CMAKE_CURRENT_SOURCE_DIR}/platform/web)

glimmora_sources(WEB_SOURCES platform/web)
add_library(glimmora_webplat STATIC ${WEB_SOURCES})
target_include_directories(glimmora_webplat PUBLIC platform)
target_compile_options(glimmora_webplat PRIVATE ${GLIMMORA_WARNINGS})
target_link_libraries(glimmora_webplat PUBLIC glimmora_engine glimmora_headless)

add_executable(glimmora_web app/web_main.cpp app/autoplay.cpp app/launch.cpp)
target_compile_options(glimmora_web PRIVATE ${GLIMMORA_WARNINGS})
target_compile_definitions(glimmora_web PRIVATE GLIMMORA_ACTIVITY_CLASS="${GLIMMORA_ACTIVITY_CLASS}")
target_link_libraries(glimmora_web PRIVATE glimmora_game glimmora_webplat glimmora_headless)
set_target_properties(glimmora_web PROPERTIES OUTPUT_NAME glimmora SUFFIX ".js")
set(WEB_EXPORTS _main,_malloc,_free,_glimmora_callback,_glimmora_back,_glimmora_frame_stats,_glimmora_node,_glimmora_store_values,_glimmora_test_hook,_glimmora_frame_png,_glimmora_canvas_png,_glimmora_page_hide,_glimmora_recording,_glimmora_recording_mark,_glimmora_recording_marks)
target_link_options(glimmora_web PRIVATE
  -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sFORCE_FILESYSTEM=1
  -sMIN_WEBGL_VERSION=1 -sMAX_WEBGL_VERSION=1 -lidbfs.js
  "SHELL:-s EXPORTED_FUNCTIONS=${WEB_EXPORTS}"
  "SHELL:-s EXPORTED_RUNTIME_METHODS=FS,UTF8ToString,stringToUTF8,ccall,cwrap"
  "SHELL:--js-library ${WEB_DIR}/library_glimmora.js"
  "SHELL:--pre-js ${WEB_DIR}/pre.js")
set_property(TARGET glimmora_web APPEND PROPERTY LINK_DEPENDS ${WEB_DIR}/library_glimmora.js ${WEB_DIR}/pre.js)
if(TARGET assets)
  add_dependencies(glimmora_web assets)
endif()

# The static site: the page, its scripts, the game (plain and gzipped) and the asset pack in two
# parts (platform/web/first_part.txt names the first), with their sizes for the loading bar.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
file(GLOB WEB_SITE_FILES CONFIGURE_DEPENDS ${WEB_DIR}/site/*)
add_custom_command(OUTPUT ${GLIMMORA_SITE_DIR}/files.json
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GLIMMORA_SITE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${WEB_SITE_FILES} ${GLIMMORA_SITE_DIR}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${GLIMMORA_SITE_DIR}/glimmora.data
  COMMAND ${Python3_EXECUTABLE} ${WEB_DIR}/pack_site.py --assets ${CMAKE_BINARY_DIR}/assets
          --first ${WEB_DIR}/first_part.txt --site ${GLIMMORA_SITE_DIR}
          --js $<TARGET_FILE_DIR:glimmora_web>/glimmora.js --wasm $<TARGET_FILE_DIR:glimmora_web>/glimmora.wasm
  DEPENDS glimmora_web ${WEB_SITE_FILES} ${WEB_DIR}/pack_site.py ${WEB_DIR}/first_part.txt
          ${CMAKE_BINARY_DIR}/assetgen/assets.stamp
  COMMENT "Assembling the site in ${GLIMMORA_SITE_DIR}"
  VERBATIM)
add_custom_target(site ALL DEPENDS ${GLIMMORA_SITE_DIR}/files.json)
target_link_libraries(glimmora_webplat PUBLIC glimmora_render_gles)

# The harness: the headless driver in a page of its own, played by the launcher `glimmora-web`
# in headless Chromium with the host's files (platform/web/harness/). Built beside the site, in
# harness/, and no part of it: a hosting server needs none of these files.
set(HARNESS_DIR ${WEB_DIR}/harness)
add_executable(glimmora_web_harness app/web_harness_main.cpp app/autoplay.cpp app/launch.cpp
  app/run_options.cpp ${HARNESS_DIR}/host_flock.cpp)
target_compile_options(glimmora_web_harness PRIVATE ${GLIMMORA_WARNINGS})
target_compile_definitions(glimmora_web_harness PRIVATE GLIMMORA_ACTIVITY_CLASS="${GLIMMORA_ACTIVITY_CLASS}")
target_link_libraries(glimmora_web_harness PRIVATE glimmora_game glimmora_webplat glimmora_headless)
set_target_properties(glimmora_web_harness PROPERTIES OUTPUT_NAME glimmora-harness SUFFIX ".js")
target_link_options(glimmora_web_harness PRIVATE
  -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sFORCE_FILESYSTEM=1
  -sEXIT_RUNTIME=1 -sMIN_WEBGL_VERSION=1 -sMAX_WEBGL_VERSION=1
  "SHELL:-s EXPORTED_FUNCTIONS=_main,_glimmora_harness_host_log,_glimmora_harness_answer"
  "SHELL:-s EXPORTED_RUNTIME_METHODS=ccall"
  "SHELL:--js-library ${HARNESS_DIR}/library_hostfs.js"
  "SHELL:--js-library ${WEB_DIR}/library_glimmora.js")
set_property(TARGET glimmora_web_harness APPEND PROPERTY LINK_DEPENDS
  ${HARNESS_DIR}/library_hostfs.js ${WEB_DIR}/library_glimmora.js)

# The launcher finds the asset pack built beside it (the native binary's default) through a
# path relative to itself; the tests find the build folder (its settings) the same way.
file(RELATIVE_PATH HARNESS_ASSETS ${GLIMMORA_SITE_DIR} ${CMAKE_BINARY_DIR}/assets)
file(RELATIVE_PATH HARNESS_BUILD ${GLIMMORA_SITE_DIR} ${CMAKE_BINARY_DIR})
file(WRITE ${CMAKE_BINARY_DIR}/glimmora-web.json
  "{\"assets\": \"${HARNESS_ASSETS}\", \"build\": \"${HARNESS_BUILD}\"}\n")
set(HARNESS_OUT ${GLIMMORA_SITE_DIR}/harness)
add_custom_command(OUTPUT ${GLIMMORA_SITE_DIR}/glimmora-web
  COMMAND ${CMAKE_COMMAND} -E make_directory ${HARNESS_OUT}
  COMMAND ${CMAKE_COMMAND} -E copy ${HARNESS_DIR}/harness.html ${HARNESS_DIR}/harness.js
          $<TARGET_FILE_DIR:glimmora_web_harness>/glimmora-harness.js
          $<TARGET_FILE_DIR:glimmora_web_harness>/glimmora-harness.wasm ${HARNESS_OUT}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/glimmora-web.json ${GLIMMORA_SITE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${HARNESS_DIR}/glimmora-web.js ${GLIMMORA_SITE_DIR}/glimmora-web
  COMMAND chmod 755 ${GLIMMORA_SITE_DIR}/glimmora-web
  DEPENDS glimmora_web_harness ${HARNESS_DIR}/harness.html ${HARNESS_DIR}/harness.js ${CMAKE_BINARY_DIR}/glimmora-web.json
          ${HARNESS_DIR}/glimmora-web.js
  COMMENT "Assembling the harness in ${GLIMMORA_SITE_DIR}"
  VERBATIM)
add_custom_target(web_harness ALL DEPENDS ${GLIMMORA_SITE_DIR}/glimmora-web)
