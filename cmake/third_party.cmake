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

# The Brotli decoder for the asset table, as the target brotli_decoder. On Linux Debian's
# libbrotli. A cross build finds none for its target (Debian has no mingw build of it), so there
# its decoder (common/ and dec/) is built from Debian's brotli source package, fetched once per
# build folder through apt. The fuzz build does the same, so that the decoder is instrumented: the
# fuzzer then sees its coverage, and AddressSanitizer sees its reads.
if(CMAKE_CROSSCOMPILING OR VALDORO_FUZZ)
  set(brotli_folder ${CMAKE_BINARY_DIR}/third_party/brotli)
  if(NOT EXISTS ${brotli_folder})
    message(STATUS "Fetching the source of Debian's brotli package")
    file(REMOVE_RECURSE ${brotli_folder}.partial)
    execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/debian_source.sh brotli
                            ${brotli_folder}.partial
                    RESULT_VARIABLE fetched)
    if(NOT fetched EQUAL 0)
      message(FATAL_ERROR "The brotli source package could not be fetched (see above)")
    endif()
    file(RENAME ${brotli_folder}.partial ${brotli_folder})
  endif()
  file(GLOB brotli_c LIST_DIRECTORIES true ${brotli_folder}/brotli-*/c)
  list(GET brotli_c 0 brotli_c)
  file(GLOB brotli_decoder_sources ${brotli_c}/common/*.c ${brotli_c}/dec/*.c)
  enable_language(C)
  add_library(brotli_decoder STATIC ${brotli_decoder_sources})
  target_include_directories(brotli_decoder SYSTEM PUBLIC ${brotli_c}/include)
  # Their code, their warnings: ours are errors in CI.
  target_compile_options(brotli_decoder PRIVATE -w)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(BROTLI_DECODER REQUIRED IMPORTED_TARGET libbrotlidec)
  add_library(brotli_decoder INTERFACE)
  target_link_libraries(brotli_decoder INTERFACE PkgConfig::BROTLI_DECODER)
endif()

# libsodium (SHA-256, BLAKE2b, Ed25519 and base64 for the update's signatures and hashes), as the
# target sodium. On Linux Debian's libsodium-dev.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
add_library(sodium INTERFACE)
target_link_libraries(sodium INTERFACE PkgConfig::SODIUM)
