# Platform variants live in files of their own: name_posix.cpp and name_win32.cpp. This
# keeps the ones for the system being built for.
function(vantrel_keep_system_sources list_var)
  if(WIN32)
    list(FILTER ${list_var} EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER ${list_var} EXCLUDE REGEX "_win32\\.cpp$")
  endif()
  set(${list_var} ${${list_var}} PARENT_SCOPE)
endfunction()
