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
# The unity sources are written here rather than by CMake's UNITY_BUILD:
# they name their files relative to tests/ (found on the include path), so
# that two clones in different folders write the same sources and a
# compiler cache serves the second from the first. A file with compile
# definitions of its own is compiled alone.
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

  # The batches: unity_0.cpp, unity_1.cpp ... in the build folder.
  set(batches)
  set(batch "")
  set(in_batch 0)
  foreach(source IN LISTS sources)
    get_source_file_property(definitions ${source} COMPILE_DEFINITIONS)
    if(definitions)
      continue()
    endif()
    set_source_files_properties(${source} PROPERTIES HEADER_FILE_ONLY ON)
    string(APPEND batch "namespace PAINTER_TEST_FILE(__COUNTER__) {\n#include \"${source}\"\n}\n")
    math(EXPR in_batch "${in_batch} + 1")
    if(in_batch EQUAL batch_size)
      list(APPEND batches "${batch}")
      set(batch "")
      set(in_batch 0)
    endif()
  endforeach()
  if(in_batch GREATER 0)
    list(APPEND batches "${batch}")
  endif()
  set(number 0)
  foreach(batch IN LISTS batches)
    set(unity ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity/unity_${number}.cpp)
    # Written only when changed, so that a configure rebuilds nothing.
    file(CONFIGURE OUTPUT ${unity} @ONLY CONTENT
      "#define PAINTER_TEST_FILE_(n) painter_test_file_##n\n#define PAINTER_TEST_FILE(n) PAINTER_TEST_FILE_(n)\n${batch}")
    target_sources(${target} PRIVATE ${unity})
    math(EXPR number "${number} + 1")
  endforeach()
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
