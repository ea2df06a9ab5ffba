# Install rules and the Debian package.
#
#   cmake --install build --prefix ~/.local
#   cd build && cpack -G DEB        # zorim_<version>_<arch>.deb, files under /usr
#
# Installed: the program, its man page and its bash completion.  Nothing else
# of the build (tests, benchmarks, fuzzers) has install rules.

include(GNUInstallDirs)

install(TARGETS zorim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/docs/zorim.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# bash-completion loads completions on demand by the command's name.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/docs/zorim.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME zorim)

set(CPACK_PACKAGE_NAME zorim)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The zorim developers")
set(CPACK_PACKAGE_CONTACT "The zorim developers <zorim-dev@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "calculator for air-core inductors and transformers")
set(CPACK_PACKAGE_DESCRIPTION
    "zorim designs air-core inductors (flat spirals, solenoids, multi-layer\n"
    "donuts, multi-donut chokes, Brooks coils) and two-winding air-core\n"
    "transformers from round copper wire. It places every turn, sums the self\n"
    "and mutual inductance of all turns with Maxwell's formula for coaxial\n"
    "circular loops, solves the number of turns from an inductance or a wire\n"
    "length, reports wire, resistance, skin and proximity factors, Q and\n"
    "dimensions, and writes an OpenSCAD model of every turn.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME zorim)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The zorim developers <zorim-dev@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "openscad")
# The package's architecture is the build machine's, as dpkg names it.
find_program(ZORIM_DPKG dpkg)
if(ZORIM_DPKG)
  execute_process(COMMAND ${ZORIM_DPKG} --print-architecture
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
# Library dependencies (libc6, libstdc++6, libgcc-s1) from the binary itself.
find_program(ZORIM_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ZORIM_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

include(CPack)
