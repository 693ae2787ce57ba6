# The pytest suites, one CTest entry per file, run on the build tree's package.
execute_process(COMMAND "${Python3_EXECUTABLE}" -c "import pytest"
  RESULT_VARIABLE LORANDIX_NO_PYTEST OUTPUT_QUIET ERROR_QUIET)
if(NOT LORANDIX_NO_PYTEST EQUAL 0)
  message(WARNING "pytest is missing for ${Python3_EXECUTABLE}: the Python tests are not registered")
  return()
endif()

set(LORANDIX_PYTHON_TEST_ENVIRONMENT
  "PYTHONPATH=${CMAKE_CURRENT_BINARY_DIR}"
  "PYTHONDONTWRITEBYTECODE=1"
  "LORANDIX_CLI=$<TARGET_FILE:lorandix_cli>"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
if(LORANDIX_SANITIZE)
  # An instrumented module in an uninstrumented interpreter: the sanitizer's
  # runtime must be loaded first, with the C++ runtime beside it so that it
  # can intercept the throwing of exceptions; the interpreter's own
  # allocations, freed at exit or never, are not leaks of ours.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
    OUTPUT_VARIABLE LORANDIX_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so
    OUTPUT_VARIABLE LORANDIX_CXX_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(APPEND LORANDIX_PYTHON_TEST_ENVIRONMENT
    "LD_PRELOAD=${LORANDIX_ASAN_RUNTIME}:${LORANDIX_CXX_RUNTIME}"
    "ASAN_OPTIONS=detect_leaks=0")
endif()

file(GLOB LORANDIX_PYTHON_SUITES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_*.py)
foreach(suite IN LISTS LORANDIX_PYTHON_SUITES)
  get_filename_component(name ${suite} NAME_WE)
  add_test(NAME Python.${name}
    COMMAND "${Python3_EXECUTABLE}" -m pytest -q -p no:cacheprovider ${suite}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(Python.${name} PROPERTIES
    ENVIRONMENT "${LORANDIX_PYTHON_TEST_ENVIRONMENT}")
endforeach()
# Two whole reconstructions, one after the other while the Poisson engine is
# shared: slow under the sanitizers.
set_tests_properties(Python.test_threads PROPERTIES TIMEOUT 3600)
