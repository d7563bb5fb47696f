# Installation and the Debian package (scripts/package runs CPack).
#
# /usr/lib/vantrel is the program's directory: the window, its resource file and the
# command line, which find each other and the administrator's files there. The file
# "installed" there marks it, so the program keeps each user's files (root's too) under
# $XDG_CONFIG_HOME/vantrel.

include(GNUInstallDirs)

set(VANTREL_PACKAGE_NAME vantrel)
set(VANTREL_APP_ID org.vantrel.Vantrel)
set(VANTREL_LIB_DIR lib/vantrel)
set(VANTREL_DOC_DIR share/doc/${VANTREL_PACKAGE_NAME})
set(VANTREL_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(VANTREL_GENERATED_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)

# Only what the package holds is built for it, not the tests and benchmarks.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS VantrelV11 vantrel RUNTIME DESTINATION ${VANTREL_LIB_DIR})
install(FILES ${VANTREL_BIN_DIR}/VantrelV11.uir DESTINATION ${VANTREL_LIB_DIR})
# The mark of installed use: whether the directory is writable says nothing for root.
install(FILES ${VANTREL_PACKAGING_DIR}/installed DESTINATION ${VANTREL_LIB_DIR})
# Installed under a name of its own; a renamed copy is not stripped by CPack, so it is
# stripped here.
set(VANTREL_PACKAGED_SIM ${VANTREL_GENERATED_PACKAGING_DIR}/vantrel-sensor-sim)
add_custom_command(OUTPUT ${VANTREL_PACKAGED_SIM}
  COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${VANTREL_PACKAGED_SIM} $<TARGET_FILE:sensor-sim>
  DEPENDS sensor-sim
  COMMENT "Stripping the simulator for the package")
install(PROGRAMS ${VANTREL_PACKAGED_SIM} DESTINATION ${CMAKE_INSTALL_BINDIR})

# Commands on PATH lead into the program's directory.
file(MAKE_DIRECTORY ${VANTREL_GENERATED_PACKAGING_DIR}/bin)
foreach(link IN ITEMS "vantrel-gui:VantrelV11" "vantrel:vantrel")
  string(REPLACE ":" ";" parts "${link}")
  list(GET parts 0 name)
  list(GET parts 1 target)
  file(CREATE_LINK ../${VANTREL_LIB_DIR}/${target} ${VANTREL_GENERATED_PACKAGING_DIR}/bin/${name}
       SYMBOLIC)
  install(FILES ${VANTREL_GENERATED_PACKAGING_DIR}/bin/${name}
          DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

install(FILES ${VANTREL_PACKAGING_DIR}/${VANTREL_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VANTREL_PACKAGING_DIR}/${VANTREL_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
configure_file(${VANTREL_PACKAGING_DIR}/${VANTREL_APP_ID}.metainfo.xml
               ${VANTREL_GENERATED_PACKAGING_DIR}/${VANTREL_APP_ID}.metainfo.xml @ONLY)
install(FILES ${VANTREL_GENERATED_PACKAGING_DIR}/${VANTREL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${VANTREL_PACKAGING_DIR}/copyright DESTINATION ${VANTREL_DOC_DIR})

# Man pages and the changelog, compressed as Debian wants them: gzip -9n, no name or time.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(VANTREL_COMPRESSED)
foreach(page IN ITEMS vantrel vantrel-gui vantrel-sensor-sim)
  list(APPEND VANTREL_COMPRESSED "man/${page}.1:${CMAKE_INSTALL_MANDIR}/man1")
endforeach()
list(APPEND VANTREL_COMPRESSED "changelog:${VANTREL_DOC_DIR}")
set(VANTREL_COMPRESSED_OUTPUTS)
foreach(entry IN LISTS VANTREL_COMPRESSED)
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 source)
  list(GET parts 1 destination)
  get_filename_component(name ${source} NAME)
  set(plain ${VANTREL_GENERATED_PACKAGING_DIR}/${name})
  configure_file(${VANTREL_PACKAGING_DIR}/${source} ${plain} @ONLY)
  add_custom_command(OUTPUT ${plain}.gz
    COMMAND ${GZIP_EXECUTABLE} -9nfk ${plain}
    DEPENDS ${plain}
    COMMENT "Compressing ${name}")
  list(APPEND VANTREL_COMPRESSED_OUTPUTS ${plain}.gz)
  install(FILES ${plain}.gz DESTINATION ${destination})
endforeach()
add_custom_target(vantrel_package_files DEPENDS ${VANTREL_COMPRESSED_OUTPUTS} ${VANTREL_PACKAGED_SIM})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VANTREL_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Vantrel maintainers <maintainers@vantrel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sensor firmware update over RS-232")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The synopsis is the summary above; this is the text below it.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A service technician's tool for the sensor's control unit: it connects on a\n"
    "COM port and shows the sensor's identification, backs up and restores the\n"
    "EEPROM, downloads firmware as S-record files through the boot loader, and\n"
    "runs the whole update of a project as one sequence. The window vantrel-gui,\n"
    "the command line vantrel and a simulated sensor for training.")
include(CPack)
