# What the desktop package installs besides the two programs: the menu
# entry, the AppStream metainfo and the icon in the usual sizes, drawn at
# build time by talvor-make-icon.
set(TALVOR_APP_ID org.talvor.TalvorPlayerApp)
set(TALVOR_ICON_SIZES 16 22 24 32 48 64 128 256 512)

add_executable(talvor-make-icon ${CMAKE_CURRENT_LIST_DIR}/make_icon.cc)
target_link_libraries(talvor-make-icon PRIVATE Qt6::Gui)

set(TALVOR_ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/icons/hicolor)
set(TALVOR_ICON_FILES)
foreach(size IN LISTS TALVOR_ICON_SIZES)
  list(APPEND TALVOR_ICON_FILES ${TALVOR_ICON_DIR}/${size}x${size}/apps/${TALVOR_APP_ID}.png)
endforeach()
add_custom_command(OUTPUT ${TALVOR_ICON_FILES}
  COMMAND talvor-make-icon ${TALVOR_ICON_DIR} ${TALVOR_APP_ID} ${TALVOR_ICON_SIZES}
  DEPENDS talvor-make-icon
  COMMENT "Drawing the application icon")
add_custom_target(talvor-app-icons ALL DEPENDS ${TALVOR_ICON_FILES})

configure_file(${CMAKE_CURRENT_LIST_DIR}/${TALVOR_APP_ID}.metainfo.xml
  ${CMAKE_CURRENT_BINARY_DIR}/${TALVOR_APP_ID}.metainfo.xml @ONLY)

include(GNUInstallDirs)
install(TARGETS TalvorPlayerApp talvor-play RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  COMPONENT app)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${TALVOR_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT app)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${TALVOR_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT app)
install(DIRECTORY ${TALVOR_ICON_DIR} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT app)
