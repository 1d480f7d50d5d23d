# The WebView2 SDK (header and loader DLL), restored with the dotnet CLI into the build folder
# when the build is configured, at one pinned version. Nothing of it is kept in the repository.
#
# Sets VALDORO_WEBVIEW2_INCLUDE (the folder of WebView2.h) and VALDORO_WEBVIEW2_LOADER (the x64
# WebView2Loader.dll that ships beside the launcher).
set(VALDORO_WEBVIEW2_VERSION 1.0.3719.77)

set(sdk_folder ${CMAKE_BINARY_DIR}/webview2-sdk)
set(package ${sdk_folder}/packages/microsoft.web.webview2/${VALDORO_WEBVIEW2_VERSION})
# Cached, so the tests' folder sees them too.
set(VALDORO_WEBVIEW2_INCLUDE ${package}/build/native/include CACHE INTERNAL "WebView2.h's folder")
# The static loader library is for MSVC only; mingw-w64 builds load the DLL at run time.
set(VALDORO_WEBVIEW2_LOADER ${package}/build/native/x64/WebView2Loader.dll
    CACHE INTERNAL "the loader DLL that ships beside valdoro.exe")

if(NOT EXISTS ${VALDORO_WEBVIEW2_INCLUDE}/WebView2.h OR NOT EXISTS ${VALDORO_WEBVIEW2_LOADER})
  find_program(VALDORO_DOTNET dotnet REQUIRED)
  # The project only downloads a package, so any framework the installed SDK knows will do: its own.
  execute_process(COMMAND ${VALDORO_DOTNET} --version OUTPUT_VARIABLE dotnet_version
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCH "^[0-9]+" dotnet_major "${dotnet_version}")
  set(VALDORO_DOTNET_FRAMEWORK net${dotnet_major}.0)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/webview2_restore.proj.in ${sdk_folder}/restore.proj @ONLY)
  message(STATUS "Restoring Microsoft.Web.WebView2 ${VALDORO_WEBVIEW2_VERSION}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
            DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
            ${VALDORO_DOTNET} restore ${sdk_folder}/restore.proj --packages ${sdk_folder}/packages
    RESULT_VARIABLE restore_status
    OUTPUT_VARIABLE restore_output
    ERROR_VARIABLE restore_output)
  if(NOT restore_status EQUAL 0 OR NOT EXISTS ${VALDORO_WEBVIEW2_INCLUDE}/WebView2.h)
    message(FATAL_ERROR "Restoring the WebView2 SDK failed:\n${restore_output}")
  endif()
endif()
