# How the test programs are registered with ctest and find their files.
#
# The folders and the program the tests read are not compiled into them:
# test_paths.txt at the top of the build folder names them, and the tests'
# support code reads it when they run. The tests' command lines then hold
# no path of the clone, so a clone in another folder compiles them to the
# same bytes and reuses the compiler cache.
file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/test_paths.txt" CONTENT
  "source=${PROJECT_SOURCE_DIR}\nshared=${TAVELKIN_SHARED_DIR}\ntavelkin=$<TARGET_FILE:tavelkin>\n")

# No test should run for a minute even on a busy two-core machine: a test
# that drifts past this is reported as timed out rather than waited for.
set(TAVELKIN_TEST_TIMEOUT 90)

# A test program's sources are compiled a few at a time, each few as one
# unit: the test framework's templates and the support code are then
# compiled once for the few instead of once per file, which cuts the
# compile time of the tests by more than half. A unit includes its sources
# by their path in the project, so its text is the same in every clone.
# A whole program as one unit would be the build's longest compile on two
# cores; the local names check (cmake/local_names_check.cmake) finds two
# files of a program that define one file-local name, whatever their units.
set(TAVELKIN_TEST_BATCH 24)

# tavelkin_batch_test_sources(TARGET) puts the sources of TARGET into units
# of TAVELKIN_TEST_BATCH.
function(tavelkin_batch_test_sources target)
  get_target_property(sources ${target} SOURCES)
  tavelkin_local_names_group(${target} ${sources})
  set(units "")
  set(batch "")
  set(count 0)
  set(index 0)
  foreach(source ${sources})
    get_filename_component(absolute "${source}" ABSOLUTE)
    file(RELATIVE_PATH path "${PROJECT_SOURCE_DIR}" "${absolute}")
    string(APPEND batch "#include \"${path}\"\n")
    math(EXPR count "${count} + 1")
    if(count EQUAL TAVELKIN_TEST_BATCH)
      _tavelkin_write_unit(${target} ${index} "${batch}" units)
      math(EXPR index "${index} + 1")
      set(batch "")
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    _tavelkin_write_unit(${target} ${index} "${batch}" units)
  endif()
  set_property(TARGET ${target} PROPERTY SOURCES ${units})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
endfunction()

function(_tavelkin_write_unit target index text units_var)
  set(unit "${CMAKE_CURRENT_BINARY_DIR}/${target}_units/unit_${index}.cc")
  file(CONFIGURE OUTPUT "${unit}" CONTENT "// The tests of ${target}, unit ${index}.\n${text}"
    @ONLY)
  list(APPEND ${units_var} "${unit}")
  set(${units_var} "${${units_var}}" PARENT_SCOPE)
endfunction()

# tavelkin_discover_tests(TARGET [PROPERTIES ...]) compiles the GoogleTest
# program TARGET in units and makes each of its tests a ctest test of its
# own.
function(tavelkin_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tavelkin_discover_tests(${target}): unknown arguments "
      "${arg_UNPARSED_ARGUMENTS}")
  endif()
  tavelkin_batch_test_sources(${target})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${TAVELKIN_TEST_TIMEOUT} ${arg_PROPERTIES})
endfunction()
