# The shared library exports the public functions and the jobs, and none of
# the other internal operations. Expects LIBRARY and NM.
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
# The jobs of the program and the Python module are there for hosts too: the
# job functions, their settings' checks and the outcome's marks, the airway
# jobs' mesh, and the names of profile methods, batch tasks and statuses.
foreach(name readSurfaceJob writeSurfaceJob infoJob convertJob remeshJob simplifyJob
    delaunayJob poissonJob reconJob cutJob deleteJob sectionJob profileJob airwayTreeJob
    snapshotJob readAirwayJob batchJob ReconJobSettings::check AirwayMesh::ToPolyData)
  if(NOT symbols MATCHES " T lorandix::${name}\\(")
    message(FATAL_ERROR "the job lorandix::${name} is not exported")
  endif()
endforeach()
string(REGEX MATCHALL "[^\n]*lorandix::[^\n]*" internal "${symbols}")
list(FILTER internal EXCLUDE REGEX
  " T lorandix::([A-Za-z]+Job|activeFaces|checkSurfaceOutput|infoReport|remeshMemoryNeed|areaFartherThan|measureFollowing|describeNotFollowed|[A-Za-z]+Settings::check|JobOutcome::(refuse|fail)|checkSnapshotSettings|checkViewable|AirwayMesh::[^(]+|profileMethodNamed|profileTable|batchTaskNamed|batchTaskNames|batchStatusName|BatchJobSettings::formatExtension)(\\[abi:cxx11\\])?\\(")
if(internal)
  string(REPLACE ";" "\n" internal "${internal}")
  message(FATAL_ERROR "internal operations are exported:\n${internal}")
endif()
