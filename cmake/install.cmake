# Install rules (binary, asset pack, Java classes, documents, desktop entry, icon) and the
# Debian package made from them with CPack (scripts/package.sh).
set(GLIMMORA_VERSION 0.1.0)
set(GLIMMORA_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)
set(GLIMMORA_PACKAGE_FILES ${CMAKE_BINARY_DIR}/package-files)

# Files made from the asset pack and the packaging folder: icons, the compressed manual page and
# changelog (gzip -n: no name or time inside, so the package is the same on every rebuild), and
# the copyright file (ours, then the font's as its authors ship it).
set(GLIMMORA_ICON_SIZES 48 256)
set(generated)
foreach(size ${GLIMMORA_ICON_SIZES})
  set(icon ${GLIMMORA_PACKAGE_FILES}/icon-${size}.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${GLIMMORA_PACKAGE_FILES}
    COMMAND /usr/bin/python3 ${GLIMMORA_PACKAGING}/make_icon.py --assets ${CMAKE_BINARY_DIR}/assets
            --out ${icon} --size ${size}
    DEPENDS ${GLIMMORA_PACKAGING}/make_icon.py ${CMAKE_BINARY_DIR}/assetgen/assets.stamp VERBATIM)
  list(APPEND generated ${icon})
endforeach()
foreach(doc glimmora.6 changelog)
  add_custom_command(OUTPUT ${GLIMMORA_PACKAGE_FILES}/${doc}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${GLIMMORA_PACKAGE_FILES}
    COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh ${GLIMMORA_PACKAGING}/${doc} ${GLIMMORA_PACKAGE_FILES}/${doc}.gz
    DEPENDS ${GLIMMORA_PACKAGING}/${doc} VERBATIM)
  list(APPEND generated ${GLIMMORA_PACKAGE_FILES}/${doc}.gz)
endforeach()
configure_file(${GLIMMORA_PACKAGING}/copyright.in ${GLIMMORA_PACKAGE_FILES}/copyright.head @ONLY)
set(GLIMMORA_FONT_LICENCE "${CMAKE_BINARY_DIR}/assets/Marker Felt.LICENSE.txt")
add_custom_command(OUTPUT ${GLIMMORA_PACKAGE_FILES}/copyright
  COMMAND sh -c "cat \"$1\" \"$2\" > \"$3\"" sh ${GLIMMORA_PACKAGE_FILES}/copyright.head
          ${GLIMMORA_FONT_LICENCE} ${GLIMMORA_PACKAGE_FILES}/copyright
  DEPENDS ${GLIMMORA_PACKAGE_FILES}/copyright.head ${CMAKE_BINARY_DIR}/assetgen/assets.stamp VERBATIM)
list(APPEND generated ${GLIMMORA_PACKAGE_FILES}/copyright)
add_custom_target(package_files ALL DEPENDS ${generated})
add_dependencies(package_files assets)

# Debian's hardening for what ships (as dpkg-buildflags gives it): checked string and memory
# calls, stack protector, read-only relocations bound at start. Sanitizer builds keep their own.
if(GLIMMORA_SANITIZE STREQUAL "" AND NOT GLIMMORA_BUILD_FUZZ)
  get_property(shipped DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${shipped})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "EXECUTABLE")
      target_compile_options(${t} PRIVATE $<$<CONFIG:Release,RelWithDebInfo>:-D_FORTIFY_SOURCE=2>
        -fstack-protector-strong)
    endif()
  endforeach()
  target_link_options(glimmora PRIVATE -Wl,-z,relro -Wl,-z,now)
endif()

# Two components, as two Debian packages: "game" (the binary and what names it) for each
# processor, and "data" (asset pack, Java classes, icons) once for all of them.
install(TARGETS glimmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
install(FILES ${GLIMMORA_PACKAGE_FILES}/glimmora.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6
  COMPONENT game)
install(FILES ${GLIMMORA_PACKAGING}/glimmora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
  COMPONENT game)
install(DIRECTORY ${CMAKE_BINARY_DIR}/assets/ DESTINATION ${GLIMMORA_INSTALL_DATADIR}/assets
  COMPONENT data)
install(DIRECTORY ${CMAKE_BINARY_DIR}/java-classes/ DESTINATION ${GLIMMORA_INSTALL_DATADIR}/java
  COMPONENT data PATTERN .stamp EXCLUDE)
foreach(size ${GLIMMORA_ICON_SIZES})
  install(FILES ${GLIMMORA_PACKAGE_FILES}/icon-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME glimmora.png
    COMPONENT data)
endforeach()
install(FILES ${GLIMMORA_PACKAGING}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME glimmora-data COMPONENT data)
# Each package carries the copyright and changelog in its own documents folder.
install(FILES ${GLIMMORA_PACKAGE_FILES}/copyright ${GLIMMORA_PACKAGE_FILES}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/glimmora COMPONENT game)
install(FILES ${GLIMMORA_PACKAGE_FILES}/copyright ${GLIMMORA_PACKAGE_FILES}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/glimmora-data COMPONENT data)

# The Debian packages: dpkg's name of the target processor, shared-library dependencies from
# dpkg-shlibdeps (the cross libraries' :arm64 packages for arm64), the data at the same version,
# and what the game uses at run time without linking it: the fallback font, the browser opener,
# a Java VM for the activity.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(GLIMMORA_DEB_ARCH arm64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(GLIMMORA_DEB_ARCH amd64)
else()
  set(GLIMMORA_DEB_ARCH ${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME glimmora)
set(CPACK_PACKAGE_VERSION ${GLIMMORA_VERSION})
set(GLIMMORA_MAINTAINER "glimmora developers <glimmora@example.org>" CACHE STRING
  "Maintainer field of the Debian packages")
set(CPACK_PACKAGE_CONTACT "${GLIMMORA_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game data)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# CPack indents every line after the summary by one space ("." stays a paragraph break).
set(GLIMMORA_DESCRIPTION_BODY
  "A touch-screen game: the player takes a cartoon character through one
treatment of 29 tasks (pimples, cream, foundation, massage, make-up and a
pick in each of twelve dress-up strips) up to a celebration.")

set(CPACK_DEBIAN_GAME_PACKAGE_NAME glimmora)
set(CPACK_DEBIAN_GAME_PACKAGE_ARCHITECTURE ${GLIMMORA_DEB_ARCH})
set(CPACK_DEBIAN_GAME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "glimmora-data (= ${GLIMMORA_VERSION})")
set(CPACK_DEBIAN_GAME_PACKAGE_RECOMMENDS "fonts-dejavu-core, xdg-utils")
set(CPACK_DEBIAN_GAME_PACKAGE_SUGGESTS "openjdk-17-jre-headless")
set(CPACK_DEBIAN_GAME_DESCRIPTION "beauty-treatment and dress-up game for children
${GLIMMORA_DESCRIPTION_BODY} Played with
the mouse as with a finger; a headless mode plays scripts or the whole
treatment and writes screenshots.")

set(CPACK_DEBIAN_DATA_PACKAGE_NAME glimmora-data)
set(CPACK_DEBIAN_DATA_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DATA_DESCRIPTION "beauty-treatment and dress-up game for children (data)
${GLIMMORA_DESCRIPTION_BODY}
.
This package holds what the game shares on every processor: the images,
sounds, particles and font of the asset pack, the Java classes of the
activity's desktop stand-in and the icons.")

# Debian keeps games in /usr/games: the package moves the binary there from bin/ (one level below
# the prefix as well, so its data stays at ../share/glimmora).
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/deb_games_dir.cmake)
include(CPack)
