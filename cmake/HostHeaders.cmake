# A cross build cannot use the host's libraries, but the header-only ones serve any target.
# Only their own directories are put on the include path: the host's /usr/include as a
# whole would shadow the target's C library.
set(VANTREL_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
foreach(package_dir "CLI11|CLI" "nlohmann_json|nlohmann")
  string(REPLACE "|" ";" parts "${package_dir}")
  list(GET parts 0 package)
  list(GET parts 1 dir)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "${package}: /usr/include/${dir} is missing (scripts/bootstrap installs it)")
  endif()
  file(MAKE_DIRECTORY ${VANTREL_HOST_HEADERS}/include)
  file(CREATE_LINK /usr/include/${dir} ${VANTREL_HOST_HEADERS}/include/${dir} SYMBOLIC)
  file(WRITE ${VANTREL_HOST_HEADERS}/${package}/${package}Config.cmake
    "if(NOT TARGET ${package}::${package})\n"
    "  add_library(${package}::${package} INTERFACE IMPORTED)\n"
    "  set_target_properties(${package}::${package} PROPERTIES\n"
    "    INTERFACE_INCLUDE_DIRECTORIES ${VANTREL_HOST_HEADERS}/include)\n"
    "endif()\n")
  set(${package}_DIR ${VANTREL_HOST_HEADERS}/${package} CACHE PATH "" FORCE)
endforeach()
