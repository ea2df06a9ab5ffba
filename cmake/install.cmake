# Install rules and the Debian package.
#
#   cmake --install build --prefix ~/.local
#   cd build && cpack -G DEB        # zorim_<version>_<arch>.deb, files under /usr
#
# Installed: the program, its man page (compressed), its bash completion,
# under share/doc/zorim the licence as a Debian copyright file and the
# changelog (compressed), and the Python module where it was built
# (cmake/python.cmake).  Nothing else of the build (tests, benchmarks,
# fuzzers) has install rules.

include(GNUInstallDirs)

# Installing and packaging take what the build made; they do not first build
# everything (the tests included) as they otherwise would.  Build the program
# before, as the README says.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

# The compressed and generated files are made when CMake configures, so that
# installing needs nothing built but the program; editing a source below
# reconfigures.  gzip -n leaves out name and time: the package is the same
# byte for byte from one build to the next.
set(zorim_doc_sources ${CMAKE_CURRENT_SOURCE_DIR}/docs/zorim.1
    ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/cmake/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${zorim_doc_sources})
set(zorim_doc_dir ${CMAKE_CURRENT_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${zorim_doc_dir})

function(zorim_gzip source target)
  execute_process(COMMAND gzip -9 -n -c ${source} OUTPUT_FILE ${target}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${source} failed")
  endif()
endfunction()
zorim_gzip(${CMAKE_CURRENT_SOURCE_DIR}/docs/zorim.1 ${zorim_doc_dir}/zorim.1.gz)
zorim_gzip(${CMAKE_CURRENT_SOURCE_DIR}/cmake/changelog ${zorim_doc_dir}/changelog.gz)

# The licence in Debian's machine-readable copyright format: the copyright
# line and the permission text of LICENSE, the text indented by one blank
# and its empty lines written as " .".
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE zorim_license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" zorim_match "${zorim_license}")
set(zorim_copyright "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" zorim_permission "${zorim_license}")
string(REGEX REPLACE "\n+$" "" zorim_permission "${zorim_permission}")
string(REPLACE "\n\n" "\n.\n" zorim_permission "${zorim_permission}")
string(REPLACE "\n" "\n " zorim_permission "${zorim_permission}")
file(WRITE ${zorim_doc_dir}/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: zorim\n"
     "\n"
     "Files: *\n"
     "Copyright: ${zorim_copyright}\n"
     "License: Expat\n"
     "\n"
     "License: Expat\n"
     " ${zorim_permission}\n")

install(TARGETS zorim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${zorim_doc_dir}/zorim.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${zorim_doc_dir}/copyright ${zorim_doc_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(ZORIM_COMPLETION)
# bash-completion loads completions on demand by the command's name.
install(FILES ${ZORIM_COMPLETION}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME zorim)
endif()

set(CPACK_PACKAGE_NAME zorim)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The zorim developers")
# The maintainer address is the project's placeholder: there is no mailing
# list yet.
set(CPACK_PACKAGE_CONTACT "The zorim developers <zorim-dev@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "calculator for air-core inductors and transformers")
set(CPACK_PACKAGE_DESCRIPTION
    "zorim designs air-core inductors (flat spirals, solenoids, multi-layer\n"
    "donuts, multi-donut chokes, Brooks coils) and two-winding air-core\n"
    "transformers from round copper wire. It places every turn, sums the self\n"
    "and mutual inductance of all turns with Maxwell's formula for coaxial\n"
    "circular loops, solves the number of turns from an inductance or a wire\n"
    "length, reports wire, resistance, skin and proximity factors, Q and\n"
    "dimensions, and writes an OpenSCAD model of every turn.\n"
    "The Python module zorim gives the same designs as values (inductances,\n"
    "resistances, every turn's position) and evaluates many at once.")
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
# The Python module is made for one version of python3 (cmake/python.cmake).
if(ZORIM_PYTHON_DEPENDS)
  list(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS "${ZORIM_PYTHON_DEPENDS}")
  string(REPLACE ";" ", " CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}")
endif()

include(CPack)
