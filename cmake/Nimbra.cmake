# Helpers shared by every folder's CMakeLists.txt.
find_package(PkgConfig REQUIRED)

# nimbra_library(<target> [DEPS <targets or pkg-config imports>...])
# Builds every .cpp of the calling folder and of its subfolders
# ("content/list/ListModel.cpp" belongs to content's library, as it belongs
# to content's layer) into a static library; headers are included from the
# repository root ("platform/base/Clock.h"). Sources the folder builds into
# programs of its own (server/cli, app/main) stay out of the library: they
# are taken out once the folder's CMakeLists.txt has been read; so do the
# sources of a subfolder that declares a library of its own.
function(nimbra_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  # A subfolder with a CMakeLists.txt of its own (app/desktop) builds its
  # own library: its sources are not this one's.
  file(GLOB_RECURSE own_lists "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  foreach(own IN LISTS own_lists)
    cmake_path(GET own PARENT_PATH sub)
    list(FILTER srcs EXCLUDE REGEX "^${sub}/")
  endforeach()
  add_library(${target} STATIC ${srcs} ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  # (A deferred call reads its arguments when it runs: the name goes in now.)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _nimbra_library_without_programs [[${target}]])")
endfunction()

# Drops from `target` every source that an executable of the same folder
# compiles.
function(_nimbra_library_without_programs target)
  get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  get_target_property(srcs ${target} SOURCES)
  foreach(other IN LISTS targets)
    get_target_property(kind ${other} TYPE)
    if(NOT kind STREQUAL "EXECUTABLE")
      continue()
    endif()
    get_target_property(program_srcs ${other} SOURCES)
    foreach(src IN LISTS program_srcs)
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE OUTPUT_VARIABLE path)
      list(REMOVE_ITEM srcs "${path}")
    endforeach()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${srcs})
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
