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
set(WEB_EXPORTS _main,_malloc,_free,_glimmora_callback,_glimmora_back,_glimmora_frame_stats,_glimmora_node,_glimmora_store_values,_glimmora_test_hook,_glimmora_frame_png)
target_link_options(glimmora_web PRIVATE
  -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sFORCE_FILESYSTEM=1
  -sMIN_WEBGL_VERSION=1 -sMAX_WEBGL_VERSION=1 -lidbfs.js
  "SHELL:-s EXPORTED_FUNCTIONS=${WEB_EXPORTS}"
  "SHELL:-s EXPORTED_RUNTIME_METHODS=FS,UTF8ToString,stringToUTF8,ccall,cwrap"
  "SHELL:--js-library ${WEB_DIR}/library_glimmora.js"
  "SHELL:--pre-js ${WEB_DIR}/pre.js"
  "SHELL:--preload-file ${CMAKE_BINARY_DIR}/assets@/assets")
set_property(TARGET glimmora_web APPEND PROPERTY LINK_DEPENDS ${WEB_DIR}/library_glimmora.js ${WEB_DIR}/pre.js)
if(TARGET assets)
  add_dependencies(glimmora_web assets)
endif()

# The static site: the page, its scripts and the three built files, with their sizes for the
# page's loading bar.
file(GLOB WEB_SITE_FILES CONFIGURE_DEPENDS ${WEB_DIR}/site/*)
add_custom_command(OUTPUT ${GLIMMORA_SITE_DIR}/files.json
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GLIMMORA_SITE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${WEB_SITE_FILES} ${GLIMMORA_SITE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE_DIR:glimmora_web>/glimmora.js
          $<TARGET_FILE_DIR:glimmora_web>/glimmora.wasm $<TARGET_FILE_DIR:glimmora_web>/glimmora.data
          ${GLIMMORA_SITE_DIR}
  COMMAND ${CMAKE_COMMAND} -DSITE=${GLIMMORA_SITE_DIR} -P ${WEB_DIR}/site_sizes.cmake
  DEPENDS glimmora_web ${WEB_SITE_FILES} ${WEB_DIR}/site_sizes.cmake
  COMMENT "Assembling the site in ${GLIMMORA_SITE_DIR}"
  VERBATIM)
add_custom_target(site ALL DEPENDS ${GLIMMORA_SITE_DIR}/files.json)
target_link_libraries(glimmora_webplat PUBLIC glimmora_render_gles)
