# The build keeps the layers: a file of a layer sees only the headers of the
# layers below it. Each case compiles tests/layers/probe.cxx with exactly the
# include directories of one layer's target and expects the named header to be
# found (a dependency the layer declares) or missing (an edge it must not have).
set(LORANDIX_LAYER_CASES
  # layer       header                  visible
  "surface      RenderWindow.h          no"
  "algorithms   RenderWindow.h          no"
  "algorithms   vtkDualMeshDisplay.h    no"
  "surface      vtkSurfaceClustering.h  no"
  "support      vtkSurface.h            no"
  "poisson      vtkSurface.h            no"
  "poisson      MeshReconstruction.h    no"
  "display      Lorandix.h              no"
  "algorithms   vtkSurface.h            yes"
  "display      RenderWindow.h          yes"
  "api          RenderWindow.h          yes")
foreach(case IN LISTS LORANDIX_LAYER_CASES)
  string(REGEX REPLACE " +" ";" case "${case}")
  list(GET case 0 layer)
  list(GET case 1 header)
  list(GET case 2 visible)
  set(name "Layers.${layer}.${header}")
  set(includes "$<TARGET_PROPERTY:lorandix_${layer},INCLUDE_DIRECTORIES>")
  add_test(NAME ${name}
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++17 -fsyntax-only
      "$<$<BOOL:${includes}>:-I$<JOIN:${includes},;-I>>"
      "-DLORANDIX_PROBE_HEADER=\"${header}\""
      ${CMAKE_CURRENT_SOURCE_DIR}/layers/probe.cxx
    COMMAND_EXPAND_LISTS)
  if(visible STREQUAL "no")
    # The compiler must stop on this very header, not on anything else.
    set_tests_properties(${name} PROPERTIES
      PASS_REGULAR_EXPRESSION "${header}: No such file or directory")
  endif()
endforeach()

# The program and the Python module call the api layer's jobs and nothing below.
add_test(NAME Layers.FrontEndsIncludeOnlyTheApi
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/layers/front_end_includes.cmake)
