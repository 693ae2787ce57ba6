# The shared helpers of the test suites and the benchmarks: small surfaces,
# independent measures, samplers and distances.
find_package(GTest REQUIRED)
set(LORANDIX_FIXTURES_DIR ${CMAKE_CURRENT_LIST_DIR})
add_library(lorandix_test_fixtures STATIC ${LORANDIX_FIXTURES_DIR}/MeshFixtures.cxx
  ${LORANDIX_FIXTURES_DIR}/SurfaceFixtures.cxx ${LORANDIX_FIXTURES_DIR}/WindowFixtures.cxx
  ${LORANDIX_FIXTURES_DIR}/AirwayTreeFixtures.cxx ${LORANDIX_FIXTURES_DIR}/LeakSuppressions.cxx)
# Nothing calls the suppressions; the leak checker looks them up by name.
target_link_options(lorandix_test_fixtures INTERFACE -Wl,--undefined=__lsan_default_suppressions)
target_include_directories(lorandix_test_fixtures PUBLIC ${LORANDIX_FIXTURES_DIR})
target_link_libraries(lorandix_test_fixtures PUBLIC lorandix_internal GTest::gtest)
target_compile_options(lorandix_test_fixtures PRIVATE ${LORANDIX_WARNINGS})
target_compile_definitions(lorandix_test_fixtures PRIVATE
  LORANDIX_SOURCE_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
