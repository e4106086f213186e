# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the files staged for the Debian
# package, before it is packed: Debian wants the manual page compressed with
# `gzip -9n`, a copyright file and a compressed changelog in
# /usr/share/doc/painter. `cmake --install` keeps the plain page.
#
# The staged modes are set here, whatever the umask of the build and the
# modes of the checked-out sources (a `git archive` unpacked as root under
# umask 002 gives 0664 files and 0775 folders): folders and the program
# 0755, every other file 0644, as Debian wants them.
set(staged ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc_dir ${staged}/share/doc/painter)

function(gzip_in_place file)
  execute_process(COMMAND gzip -9nf ${file} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${file} failed: ${status}")
  endif()
endfunction()

if(NOT EXISTS ${staged}/share/man/man1/painter.1)
  message(FATAL_ERROR "no manual page staged in ${staged}")
endif()
gzip_in_place(${staged}/share/man/man1/painter.1)
file(COPY ${CPACK_PAINTER_COPYRIGHT} DESTINATION ${doc_dir})
# The changelog's one entry: this version, signed by the package's maintainer.
file(READ ${CPACK_PAINTER_CHANGELOG_TEMPLATE} changelog_template)
set(PROJECT_VERSION ${CPACK_PACKAGE_VERSION})
set(PAINTER_PACKAGE_MAINTAINER ${CPACK_DEBIAN_PACKAGE_MAINTAINER})
set(PAINTER_PACKAGE_DATE ${CPACK_PAINTER_DATE})
string(CONFIGURE "${changelog_template}" changelog @ONLY)
file(WRITE ${doc_dir}/changelog "${changelog}")
gzip_in_place(${doc_dir}/changelog)

file(CHMOD_RECURSE ${CPACK_TEMPORARY_INSTALL_DIRECTORY}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                           WORLD_READ WORLD_EXECUTE)
file(CHMOD ${staged}/bin/painter
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                 WORLD_READ WORLD_EXECUTE)
