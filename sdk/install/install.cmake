# Installing the framework: the shared library, its public headers, a
# pkg-config file and a CMake package (find_package(TalvorPlayer) gives
# TalvorPlayer::TalvorPlayer).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Hosts see only the public headers; in the build tree the engine's folder
# stays visible for the framework's own tests and tools.
set_property(TARGET TalvorPlayer PROPERTY INTERFACE_INCLUDE_DIRECTORIES
  "$<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}>"
  "$<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>"
  "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")

# Components: the library goes to "runtime", everything a developer builds
# with to "dev" (the packages of packaging/cpack.cmake).
install(TARGETS TalvorPlayer EXPORT TalvorPlayerTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(FILES
  ${CMAKE_CURRENT_SOURCE_DIR}/include/talvor/talvorplayer.h
  ${CMAKE_CURRENT_SOURCE_DIR}/include/talvor/talvorplayer_objects.h
  ${CMAKE_CURRENT_SOURCE_DIR}/include/talvor/talvorplayer_timeline.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/talvor COMPONENT dev)

set(TALVOR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TalvorPlayer)
install(EXPORT TalvorPlayerTargets NAMESPACE TalvorPlayer:: DESTINATION ${TALVOR_CMAKE_DIR}
  COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TalvorPlayerConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/TalvorPlayerConfig.cmake
  INSTALL_DESTINATION ${TALVOR_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TalvorPlayerConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/TalvorPlayerConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/TalvorPlayerConfigVersion.cmake
  DESTINATION ${TALVOR_CMAKE_DIR} COMPONENT dev)

# The prefix is found from the .pc file's own place, so the installed tree
# may be moved.
file(RELATIVE_PATH TALVOR_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/TalvorPlayer.pc.in
  ${CMAKE_CURRENT_BINARY_DIR}/TalvorPlayer.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/TalvorPlayer.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
