# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the files staged for the Debian
# package, before it is packed: Debian wants the manual page compressed with
# `gzip -9n`, a copyright file and a compressed changelog in
# /usr/share/doc/painter. `cmake --install` keeps the plain page.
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
file(COPY ${CPACK_PAINTER_CHANGELOG} DESTINATION ${doc_dir})
gzip_in_place(${doc_dir}/changelog)
