# The shared library exports the public functions and none of the internal
# operations. Expects LIBRARY and NM.
execute_process(COMMAND "${NM}" -D -C --defined-only "${LIBRARY}"
  OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot list the symbols of ${LIBRARY}")
endif()
foreach(name extractMesh extractEyeandFace deleteVertex computeAWROIArea getAirwayInfo
    getAirwayPlaneInfo meshRecon testSTL RenderWindow::New
    vtkDualMeshDisplay::New)
  if(NOT symbols MATCHES " T ${name}\\(")
    message(FATAL_ERROR "${name} is not exported")
  endif()
endforeach()
string(REGEX MATCHALL "[^\n]*lorandix::[^\n]*" internal "${symbols}")
if(internal)
  string(REPLACE ";" "\n" internal "${internal}")
  message(FATAL_ERROR "internal operations are exported:\n${internal}")
endif()
