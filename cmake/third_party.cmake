# Libraries we take from Debian's packages as sources or headers, so the cross build for
# Windows uses the very same ones.

# nlohmann/json is header-only; only its folder is exposed, never the rest of /usr/include,
# which would leak glibc's headers into the mingw build.
find_path(VALDORO_NLOHMANN_JSON_ROOT nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
          REQUIRED)
file(COPY ${VALDORO_NLOHMANN_JSON_ROOT}/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/third_party/include)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/third_party/include)
target_compile_definitions(nlohmann_json INTERFACE JSON_USE_IMPLICIT_CONVERSIONS=0)

set(VALDORO_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian: googletest)")
