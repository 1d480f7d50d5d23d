# Which headers each layer may include, checked over the sources. The include roots already keep
# a layer from finding the headers of the layers above it; this also catches a path that climbs
# out of its own folder ("../") and a host core that skips the service to reach the platform.
#
#   cmake -DSOURCE_DIR=<repo>/src -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)

# Every folder of src/host besides the core is a shell.
file(GLOB shells RELATIVE ${SOURCE_DIR} LIST_DIRECTORIES true ${SOURCE_DIR}/host/*)
list(FILTER shells EXCLUDE REGEX "^host/core$")
set(layers os service host/core ${shells})
set(allowed_os os expected)
set(allowed_service service os expected)
set(allowed_host/core host service expected)
# A shell reaches the launcher only through the core's port. Besides the core it may use the
# platform layer for what a shell translates (folder text, command-line quoting, error texts) and
# the running program's path, to start itself again; and its own headers, which carry no folder.
foreach(shell IN LISTS shells)
  set(allowed_${shell} host os expected)
  set(local_headers_${shell} ON)
endforeach()

set(faults "")
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" header "${line}")
      string(REGEX REPLACE "/.*$" "" root "${header}")
      if(NOT header MATCHES "/" AND local_headers_${layer})
        continue()
      endif()
      if(header MATCHES "\\.\\." OR NOT header MATCHES "/" OR NOT root IN_LIST allowed_${layer})
        list(APPEND faults "${file}: ${layer} may not include \"${header}\"")
      endif()
    endforeach()
  endforeach()
endforeach()

file(GLOB_RECURSE shell_files ${SOURCE_DIR}/host/*.h ${SOURCE_DIR}/host/*.cpp)
foreach(file IN LISTS shell_files)
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*\\.\\.")
  foreach(line IN LISTS includes)
    list(APPEND faults "${file}: ${line} climbs out of its folder")
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "${text}")
endif()
