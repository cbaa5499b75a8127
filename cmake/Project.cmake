# Helpers shared by the folders' CMakeLists.

# project_sources(<var> <dir>...): the .cpp/.c files of the folders, without their tests.
function(project_sources var)
  set(all)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND all ${found})
  endforeach()
  set(${var} ${all} PARENT_SCOPE)
endfunction()

# project_tests(<name> DIRS <dir>... LIBS <lib>... [TIMEOUT <seconds>]): one GoogleTest
# program from the .cpp files of the given tests/ folders, run under the platform's test
# main (offscreen Qt, a temporary registry and settings folder for every test). Each test
# has TIMEOUT seconds (300 unless given).
function(project_tests name)
  cmake_parse_arguments(T "" "TIMEOUT" "DIRS;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(srcs)
  foreach(dir IN LISTS T_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${T_LIBS} platform_testing GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    PROJECT_SOURCE_ROOT="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    # Parameterised cases are named by their own readable suffixes, not by printed values.
    NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${T_TIMEOUT})
endfunction()

# project_side_library(<name> DIR <dir> LIBS <lib>...): a shared library loaded by name
# (lib<name>.so in the output folder), built from an object library that the folder's
# tests link directly so that they can reach its internals.
function(project_side_library name)
  cmake_parse_arguments(L "" "DIR" "LIBS" ${ARGN})
  if(NOT L_DIR)
    set(L_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  project_sources(srcs ${L_DIR})
  add_library(${name}_obj OBJECT ${srcs})
  target_include_directories(${name}_obj PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name}_obj PUBLIC ${L_LIBS})
  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_obj>)
  target_link_libraries(${name} PRIVATE ${name}_obj)
  project_tests(${name}_tests DIRS ${L_DIR}/tests LIBS ${name}_obj)
endfunction()
