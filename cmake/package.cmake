# The Debian package: `cpack -G DEB` in the build folder packs what
# `cmake --install` installs (program, manual page, README) under /usr, with
# the project's version, and adds what Debian asks of a package (see
# debian_files.cmake).

# Who answers for the package: PAINTER_PACKAGE_MAINTAINER, "Full Name
# <address>"; a release sets it. Unset, the one who configures the build:
# Debian's DEBFULLNAME and DEBEMAIL when set, as Debian's own tools take them,
# else the name and address git has for them in the source tree. Where no one
# is named, the package says so with an address under ".invalid", the name
# reserved for addresses that reach no one (RFC 2606): unlike one on
# localhost, lintian takes it.
set(painter_default_maintainer "")
if(DEFINED ENV{DEBEMAIL} AND DEFINED ENV{DEBFULLNAME})
  set(painter_default_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} config user.name
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE git_name
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} config user.email
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE git_email
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(git_name AND git_email)
      set(painter_default_maintainer "${git_name} <${git_email}>")
    endif()
  endif()
endif()
if(NOT painter_default_maintainer)
  set(painter_default_maintainer "The painter Authors <maintainer-not-set@painter.invalid>")
endif()
set(PAINTER_PACKAGE_MAINTAINER "${painter_default_maintainer}"
    CACHE STRING "Maintainer named in the Debian package: \"Full Name <address>\"")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME painter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${PAINTER_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PAINTER_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "finds every valid painting of the graph cGrawitaHedra")
# Wrapped for an 80-column terminal, as Debian asks.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "A console batch calculator for graph paintings. It gives each of the 18\n"
  "links of the built-in graph cGrawitaHedra (an octahedron with a centre\n"
  "node joined to all six corners) one of six symbols in all 6^18 ways, over\n"
  "8 threads, and writes every valid painting (no node with two links of the\n"
  "same symbol) to a results file per thread. It works in the current\n"
  "folder, saves each thread's position and resumes a killed run when\n"
  "started again there.")
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# The library dependencies are read from the binary where dpkg-shlibdeps
# (dpkg-dev) is at hand; elsewhere they are named without versions.
find_program(PAINTER_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(PAINTER_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()

# The changelog's one entry (written by debian_files.cmake, signed by the
# maintainer): this version, dated when the build was configured (or at
# SOURCE_DATE_EPOCH, for a reproducible package).
string(TIMESTAMP CPACK_PAINTER_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(CPACK_PAINTER_CHANGELOG_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/debian-changelog.in)
set(CPACK_PAINTER_COPYRIGHT ${PROJECT_SOURCE_DIR}/doc/copyright)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_files.cmake)

include(CPack)
