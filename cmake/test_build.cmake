# Faster builds of the test executables. Most of a test file's compile time
# goes to GoogleTest and the standard library: their headers parsed, and
# their templates compiled, once per file. So each test executable is a
# unity build (its files compiled a few at a time as one source) with a
# precompiled header holding every header its files include.
#
# Each file of a unity source is compiled inside a namespace of its own
# (named by __COUNTER__), so that the helpers and constants that two files
# keep under the same name in their anonymous namespaces (kFirstValid,
# kPeriod, an enum Fault of their own ...) do not meet. No
# header is read inside such a namespace: every header a test file includes
# is in the precompiled header already, which is listed here from the
# files' #include lines whenever the build is configured (and a test file's
# change configures it again).
#
# -DPAINTER_UNITY_TESTS=OFF compiles each test file on its own, with no
# precompiled header: the check that every file includes what it uses.
option(PAINTER_UNITY_TESTS "Compile the test executables as unity builds with a precompiled header" ON)

# painter_unity_test_build(TARGET BATCH_SIZE): TARGET's sources compiled
# BATCH_SIZE at a time as one source, after the headers they include.
function(painter_unity_test_build target batch_size)
  if(NOT PAINTER_UNITY_TESTS)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(headers)
  foreach(source IN LISTS sources)
    set(path ${CMAKE_CURRENT_SOURCE_DIR}/${source})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
    file(STRINGS ${path} lines REGEX "^#include [<\"]")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^#include [<\"]([^>\"]+)[>\"].*" "<\\1>" header "${line}")
      list(APPEND headers "${header}")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES headers)
  target_precompile_headers(${target} PRIVATE ${headers})
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ON
    UNITY_BUILD_MODE BATCH
    UNITY_BUILD_BATCH_SIZE ${batch_size}
    UNITY_BUILD_CODE_BEFORE_INCLUDE
      "#define PAINTER_TEST_FILE_(n) painter_test_file_##n\n#define PAINTER_TEST_FILE(n) PAINTER_TEST_FILE_(n)\nnamespace PAINTER_TEST_FILE(__COUNTER__) {"
    UNITY_BUILD_CODE_AFTER_INCLUDE "}")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC warns of a class whose base is in an anonymous namespace (a test
    # on a fixture of its file) when the class is not in the main file, as
    # for a header; here the file is the unity source's, compiled once.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# painter_sanitized_test_code(TARGET): under a sanitizer, TARGET (test code:
# the test executables and their support library) is compiled with -O1 in
# place of the release build's -O3. Instrumented code at -O3 takes two to
# three times as long to compile (tests/run/file_faults_test.cpp under ASan
# and UBSan: 64 s of CPU time at -O3, 31 s at -O1), and the sanitizers check
# -O1 code as fully. The code under test, the library and the program, keeps
# the build's own flags.
# GCC 12 at -O1 under ThreadSanitizer takes the copy in `std::string(n, c) +
# "\n"` for a write past a 16- or 32-byte string (false -Warray-bounds and
# -Wstringop-overflow): those two warnings are left to the release build,
# which compiles the same test code at -O3.
function(painter_sanitized_test_code target)
  if(PAINTER_ASAN OR PAINTER_TSAN)
    target_compile_options(${target} PRIVATE -O1)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
    endif()
  endif()
endfunction()
