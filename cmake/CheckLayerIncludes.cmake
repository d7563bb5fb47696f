# Fails when a source of the checked folders includes a header of a hidden layer.
# Run as: cmake -DSOURCE_DIR=<project root> -DCHECKED=<folders under src> -DHIDDEN=<layers>
#         -DRULE=<what the rule says> -P CheckLayerIncludes.cmake
list(JOIN HIDDEN "|" hidden)
set(offenders "")
foreach(checked_folder IN LISTS CHECKED)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/src/${checked_folder}/*.h"
       "${SOURCE_DIR}/src/${checked_folder}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](${hidden})/")
    foreach(line IN LISTS includes)
      file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
      string(STRIP "${line}" line)
      list(APPEND offenders "${shown}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " listed)
  message(FATAL_ERROR "${RULE}:\n  ${listed}")
endif()
