# Helpers shared by every folder's CMakeLists.txt.
find_package(PkgConfig REQUIRED)

# nimbra_library(<target> [DEPS <targets or pkg-config imports>...]
#                [PROGRAMS <subfolders>...])
# Builds every .cpp of the calling folder and of its subfolders (home/hub/,
# content/list/: rooms of one subsystem, one library and one layer) into a
# static library; headers are included from the repository root
# ("platform/base/Clock.h", "home/hub/PageRouter.h"). The subfolders named
# after PROGRAMS hold the sources of programs the folder builds itself
# (a main()), which stay out of the library.
function(nimbra_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES;PROGRAMS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(program IN LISTS ARG_PROGRAMS)
    list(FILTER srcs EXCLUDE REGEX "^${program}/")
  endforeach()
  list(TRANSFORM srcs PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
  add_library(${target} STATIC ${srcs} ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# nimbra_test(<folder-label> DEPS <targets>...)
# One GoogleTest executable per tests/ sub-folder, registered with ctest and
# labelled by folder.
function(nimbra_test label)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  set(target test_${label})
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} nimbra_test_support GTest::gtest GTest::gmock)
  gtest_discover_tests(${target} PROPERTIES LABELS ${label} DISCOVERY_TIMEOUT 60)
endfunction()
