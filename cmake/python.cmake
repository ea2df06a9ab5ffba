# The Python module `zorim` (target `python`): the extension zorim._zorim
# (src/py_main.cc on zorim_lib) and the package around it (python/zorim), laid out in
# build/python so that PYTHONPATH=build/python imports it from the build
# tree.  It needs Debian's pybind11 and the interpreter's headers
# (apt-get install python3-pybind11 python3-dev); without them it is left
# out, and everything else is built as before.

# The interpreter the module is made for is Debian's, as for the project's
# other Python tools, unless one is named with -DPython_EXECUTABLE=...
if(NOT DEFINED Python_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python_EXECUTABLE /usr/bin/python3)
endif()
find_package(Python 3.8 QUIET COMPONENTS Interpreter Development.Module)
if(Python_FOUND)
  find_package(pybind11 2.6 CONFIG QUIET)
endif()
if(NOT pybind11_FOUND)
  message(STATUS "pybind11 or the Python headers not found: the Python module is left out "
                 "(apt-get install python3-pybind11 python3-dev builds it)")
  return()
endif()

# The module links the library into a shared object, so the library is
# compiled position-independent (the program is a position-independent
# executable on Debian anyway).
set_target_properties(zorim_lib PROPERTIES POSITION_INDEPENDENT_CODE ON)

set(zorim_python_dir ${CMAKE_CURRENT_BINARY_DIR}/python/zorim)
# NO_EXTRAS: no link-time optimisation and no stripping of the module; it is
# built with the project's flags like everything else.
pybind11_add_module(zorim_python_ext MODULE NO_EXTRAS src/py_main.cc)
target_link_libraries(zorim_python_ext PRIVATE zorim_lib)
set_target_properties(zorim_python_ext PROPERTIES OUTPUT_NAME _zorim
                                                  LIBRARY_OUTPUT_DIRECTORY ${zorim_python_dir})

# The pure-Python part and py.typed are copied beside the extension when the
# module is built, so that build/python holds the whole package or none of
# it.
file(GLOB zorim_python_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/python/zorim/*.py
     ${CMAKE_CURRENT_SOURCE_DIR}/python/zorim/py.typed)
foreach(source ${zorim_python_sources})
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${zorim_python_dir}/${name}
                     COMMAND ${CMAKE_COMMAND} -E copy ${source} ${zorim_python_dir}/${name}
                     DEPENDS ${source})
  list(APPEND zorim_python_copies ${zorim_python_dir}/${name})
endforeach()
add_custom_target(zorim_python_sources ALL DEPENDS ${zorim_python_copies})
add_dependencies(zorim_python_ext zorim_python_sources)

# The type stub: its hand-written part (python/zorim/__init__.pyi), then
# each command's function with its keywords, written by the built module
# from the program's own flags and options (python -m zorim._stub), so that
# a new flag or option reaches the stub with no edit of its own.  The
# target `python` is the whole package.
set(zorim_python_stub ${zorim_python_dir}/__init__.pyi)
add_custom_command(
  OUTPUT ${zorim_python_stub}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/python/zorim/__init__.pyi ${zorim_python_stub}
  COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${CMAKE_CURRENT_BINARY_DIR}/python PYTHONDONTWRITEBYTECODE=1
          ${Python_EXECUTABLE} -m zorim._stub ${zorim_python_stub}
  DEPENDS zorim_python_ext ${CMAKE_CURRENT_SOURCE_DIR}/python/zorim/__init__.pyi ${zorim_python_copies}
  COMMENT "Writing the Python module's type stub")
list(APPEND zorim_python_copies ${zorim_python_stub})
add_custom_target(python ALL DEPENDS ${zorim_python_stub})

# Installed (and packaged) where Debian's python3 looks for the modules of
# packages: <prefix>/lib/python3/dist-packages.  Only a build that made the
# module installs it (`--target zorim` builds the program alone).
set(ZORIM_PYTHON_INSTALL_DIR lib/python3/dist-packages CACHE STRING
    "Where the Python module zorim is installed, relative to the prefix")
install(TARGETS zorim_python_ext LIBRARY DESTINATION ${ZORIM_PYTHON_INSTALL_DIR}/zorim OPTIONAL)
install(FILES ${zorim_python_copies} DESTINATION ${ZORIM_PYTHON_INSTALL_DIR}/zorim OPTIONAL)
# The package's dependency, bounded as dh-python bounds an extension built
# for one version of Python.
math(EXPR zorim_python_next "${Python_VERSION_MINOR} + 1")
set(ZORIM_PYTHON_DEPENDS
    "python3 (>= ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}~), python3 (<< ${Python_VERSION_MAJOR}.${zorim_python_next})")

# pytest through CTest; without pytest the test reports itself skipped.
if(ZORIM_TESTS)
  enable_testing()
  add_test(NAME python_module
           COMMAND ${Python_EXECUTABLE} -c
                   "import importlib.util as u, sys; (print('pytest not found: apt-get install python3-pytest'), sys.exit(77)) if u.find_spec('pytest') is None else None; import pytest; sys.exit(pytest.main(sys.argv[1:]))"
                   -q -p no:cacheprovider ${CMAKE_CURRENT_SOURCE_DIR}/tests/python
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(python_module PROPERTIES
    SKIP_RETURN_CODE 77
    ENVIRONMENT "PYTHONPATH=${CMAKE_CURRENT_BINARY_DIR}/python;PYTHONDONTWRITEBYTECODE=1;ZORIM_EXE=$<TARGET_FILE:zorim>")
endif()
