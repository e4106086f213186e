# The Debian package: `cpack -G DEB` in the build folder packs what
# `cmake --install` installs (program, manual page, README) under /usr, with
# the project's version.
set(PAINTER_PACKAGE_MAINTAINER
    "Seed d7a302ed maintainers <maintainers@users.noreply.c-seed-d7a302ed.example>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME painter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${PAINTER_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PAINTER_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "finds every valid painting of the graph cGrawitaHedra")
set(CPACK_PACKAGE_DESCRIPTION
    "A console batch calculator for graph paintings. It gives each of the 18 links of the built-in graph cGrawitaHedra (an octahedron with a centre node joined to all six corners) one of six symbols in all 6^18 ways, over 8 threads, and writes every valid painting (no node with two links of the same symbol) to a results file per thread. It works in the current folder, saves each thread's position and resumes a killed run when started again there.")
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

include(CPack)
