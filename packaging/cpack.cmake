# Debian packages (./talvor package): CPack's DEB generator, one package per
# install component.
#   talvor-player      the framework's shared library            (runtime)
#   talvor-player-dev  headers, CMake package, pkg-config file    (dev)
#   talvor-player-app  TalvorPlayerApp, talvor-play, menu entry,
#                      icons and AppStream metainfo               (app)
# Library dependencies come from dpkg-shlibdeps; the framework, which
# dpkg-shlibdeps cannot know, is named outright with its exact version.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvor-player)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Talvor")
set(CPACK_PACKAGE_CONTACT "Talvor Player developers <talvor-player@localhost>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://talvor.invalid/player")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL runtime dev app)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/sdk)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)

set(TALVOR_FRAMEWORK_DEPENDS "talvor-player (= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME talvor-player)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# Drawing needs an OpenGL driver; Mesa's serves every machine.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
  "Low-latency stream player framework
 TalvorPlayer is a Qt widget that pulls one live or recorded stream from a
 Talvor streaming service, decodes Opus sound and H.264 or AV1 video, and
 plays it with a delay close to a chosen buffer time.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME talvor-player-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${TALVOR_FRAMEWORK_DEPENDS}, qt6-base-dev, libqt6opengl6-dev")
set(CPACK_DEBIAN_DEV_DESCRIPTION
  "Low-latency stream player framework (development files)
 Headers, the CMake package (find_package(TalvorPlayer)) and the pkg-config
 file for building applications on the TalvorPlayer framework.")

set(CPACK_DEBIAN_APP_PACKAGE_NAME talvor-player-app)
set(CPACK_DEBIAN_APP_PACKAGE_SECTION video)
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS "${TALVOR_FRAMEWORK_DEPENDS}")
set(CPACK_DEBIAN_APP_PACKAGE_RECOMMENDS "fonts-dejavu-core, fonts-noto-cjk")
set(CPACK_DEBIAN_APP_DESCRIPTION
  "Low-latency stream player for the desktop
 Talvor Player plays a live stream from a Talvor streaming service with its
 statistics in view, in a dark or a light theme and five languages. The
 package also holds talvor-play, the command-line player.")

include(CPack)
