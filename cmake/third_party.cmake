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

# The unpacked source of one Debian package, fetched once per build folder through apt: its
# folder, which holds <package>-<version>/, in `folder_variable`.
function(valdoro_debian_source package folder_variable)
  set(folder ${CMAKE_BINARY_DIR}/third_party/${package})
  if(NOT EXISTS ${folder})
    message(STATUS "Fetching the source of Debian's ${package} package")
    file(REMOVE_RECURSE ${folder}.partial)
    execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/debian_source.sh ${package}
                            ${folder}.partial
                    RESULT_VARIABLE fetched)
    if(NOT fetched EQUAL 0)
      message(FATAL_ERROR "The ${package} source package could not be fetched (see above)")
    endif()
    file(RENAME ${folder}.partial ${folder})
  endif()
  set(${folder_variable} ${folder} PARENT_SCOPE)
endfunction()

# Debian's build of a library (its -dev package), found through pkg-config's `module`, as the
# target `target`.
function(valdoro_debian_library target module)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(${target}_module REQUIRED IMPORTED_TARGET ${module})
  add_library(${target} INTERFACE)
  target_link_libraries(${target} INTERFACE PkgConfig::${target}_module)
endfunction()

# The Brotli decoder for the asset table, as the target brotli_decoder. On Linux Debian's
# libbrotli. A cross build finds none for its target (Debian has no mingw build of it), so there
# its decoder (common/ and dec/) is built from Debian's brotli source package, fetched once per
# build folder through apt. The fuzz build does the same, so that the decoder is instrumented: the
# fuzzer then sees its coverage, and AddressSanitizer sees its reads.
if(CMAKE_CROSSCOMPILING OR VALDORO_FUZZ)
  valdoro_debian_source(brotli brotli_folder)
  file(GLOB brotli_c LIST_DIRECTORIES true ${brotli_folder}/brotli-*/c)
  list(GET brotli_c 0 brotli_c)
  file(GLOB brotli_decoder_sources ${brotli_c}/common/*.c ${brotli_c}/dec/*.c)
  enable_language(C)
  add_library(brotli_decoder STATIC ${brotli_decoder_sources})
  target_include_directories(brotli_decoder SYSTEM PUBLIC ${brotli_c}/include)
  # Their code, their warnings: ours are errors in CI.
  target_compile_options(brotli_decoder PRIVATE -w)
else()
  valdoro_debian_library(brotli_decoder libbrotlidec)
endif()

# libsodium (SHA-256, BLAKE2b, Ed25519, base64 and hex for the update's signatures and hashes),
# as the target sodium. On Linux Debian's libsodium-dev. The cross build and the fuzz build take
# Debian's libsodium source package instead, as they do Brotli's, and build what sodium_init()
# and those functions need with their portable C code: no assembly, no instruction-set
# variants (their files compile to nothing without the configure step's HAVE_* macros).
if(CMAKE_CROSSCOMPILING OR VALDORO_FUZZ)
  valdoro_debian_source(libsodium sodium_folder)
  file(GLOB sodium_root LIST_DIRECTORIES true ${sodium_folder}/libsodium-*)
  list(GET sodium_root 0 sodium_root)
  set(sodium_src ${sodium_root}/src/libsodium)
  # The headers, with version.h beside the others (its neighbours are included by their plain
  # names): the one header the configure step writes, its numbers from configure.ac.
  set(sodium_include ${CMAKE_BINARY_DIR}/third_party/sodium_include)
  file(COPY ${sodium_src}/include/ DESTINATION ${sodium_include} PATTERN "*.in" EXCLUDE)
  file(STRINGS ${sodium_root}/configure.ac sodium_versions
       REGEX "^(AC_INIT|SODIUM_LIBRARY_VERSION_MAJOR|SODIUM_LIBRARY_VERSION_MINOR)")
  string(REGEX MATCH "AC_INIT\\(\\[libsodium\\],\\[([0-9.]+)\\]" _ "${sodium_versions}")
  set(VERSION ${CMAKE_MATCH_1})
  string(REGEX MATCH "SODIUM_LIBRARY_VERSION_MAJOR=([0-9]+)" _ "${sodium_versions}")
  set(SODIUM_LIBRARY_VERSION_MAJOR ${CMAKE_MATCH_1})
  string(REGEX MATCH "SODIUM_LIBRARY_VERSION_MINOR=([0-9]+)" _ "${sodium_versions}")
  set(SODIUM_LIBRARY_VERSION_MINOR ${CMAKE_MATCH_1})
  set(SODIUM_LIBRARY_MINIMAL_DEF "")
  configure_file(${sodium_src}/include/sodium/version.h.in
                 ${sodium_include}/sodium/version.h @ONLY)
  set(sodium_parts sodium randombytes crypto_core crypto_generichash crypto_hash
      crypto_onetimeauth crypto_pwhash/argon2 crypto_scalarmult/curve25519 crypto_sign
      crypto_stream/chacha20 crypto_stream/salsa20 crypto_verify)
  set(sodium_sources)
  foreach(part IN LISTS sodium_parts)
    file(GLOB_RECURSE part_sources ${sodium_src}/${part}/*.c)
    list(APPEND sodium_sources ${part_sources})
  endforeach()
  enable_language(C)
  add_library(sodium STATIC ${sodium_sources})
  target_include_directories(sodium SYSTEM PUBLIC ${sodium_include})
  target_include_directories(sodium PRIVATE ${sodium_include}/sodium)
  target_compile_definitions(sodium PUBLIC SODIUM_STATIC=1
                             PRIVATE CONFIGURED=1 NATIVE_LITTLE_ENDIAN=1 HAVE_TI_MODE=1
                                     $<$<NOT:$<BOOL:${WIN32}>>:HAVE_PTHREAD=1>)
  if(WIN32)
    # randombytes: RtlGenRandom.
    target_link_libraries(sodium PRIVATE advapi32)
  else()
    find_package(Threads REQUIRED)
    target_link_libraries(sodium PRIVATE Threads::Threads)
  endif()
  target_compile_options(sodium PRIVATE -w)
else()
  valdoro_debian_library(sodium libsodium)
endif()
