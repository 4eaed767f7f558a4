# find_package(harness CONFIG REQUIRED): the target harness::harness (the library and its
# main) and the helpers harness_link_whole, harness_time_class and harness_discover_tests.
include(CMakeFindDependencyMacro)
find_dependency(Threads)
include("${CMAKE_CURRENT_LIST_DIR}/harnessTargets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/HarnessHelpers.cmake")
