# The injected bridge script of one shell: the shared script (src/host/core/bridge.js) with the
# shell's transport part, which the shell's engine decides, put in at the @transport@ line.
#
#   valdoro_bridge_script(<transport.js> <variable>)
function(valdoro_bridge_script transport variable)
  set(shared ${PROJECT_SOURCE_DIR}/src/host/core/bridge.js)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${shared} ${transport})
  file(READ ${shared} script)
  file(READ ${transport} transport_text)
  string(REPLACE "    // @transport@\n" "${transport_text}" composed "${script}")
  if(composed STREQUAL script)
    message(FATAL_ERROR "${shared} has no @transport@ line")
  endif()
  set(${variable} "${composed}" PARENT_SCOPE)
endfunction()
