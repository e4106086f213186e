# What `cmake --install` puts under the prefix: the program, its manual page
# (with the project's version filled in) and the README.
include(GNUInstallDirs)

configure_file(${PROJECT_SOURCE_DIR}/doc/painter.1.in ${PROJECT_BINARY_DIR}/painter.1 @ONLY)

install(TARGETS painter RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/painter.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
