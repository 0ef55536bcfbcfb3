# The local names check: two source files of one folder library or of one
# test program must not define the same file-local name (an unnamed
# namespace's, a static or const one, a type, a macro; the list is in
# cmake/local_names_check.py). Their sources compile together, and such a
# clash would break the build as soon as the two files shared a unit: the
# check reads the sources, so it finds the clash whichever files share a
# unit today.
#
# tavelkin_local_names_group(GROUP SOURCE...) lists the sources of a group
# (relative to the current source folder, or absolute); at the end of the
# configuration tavelkin_local_names_check() writes the groups out, one a
# line, "group<TAB>source<TAB>source...", for the test local_names_check
# (local_names_check_rules tests the check's own rules).

function(tavelkin_local_names_group group)
  set(paths "")
  foreach(source IN LISTS ARGN)
    get_filename_component(path "${source}" ABSOLUTE)
    string(FIND "${path}" "${PROJECT_SOURCE_DIR}/" at)
    # A generated source (in the build folder, which may lie within the
    # project) is a unit of its own, and exists only once it is built.
    string(FIND "${path}" "${CMAKE_BINARY_DIR}/" generated)
    if(path MATCHES "\\.cc$" AND at EQUAL 0 AND NOT generated EQUAL 0)
      list(APPEND paths "${path}")
    endif()
  endforeach()
  list(JOIN paths "\t" paths)
  set_property(GLOBAL APPEND_STRING PROPERTY TAVELKIN_LOCAL_NAMES_GROUPS "${group}\t${paths}\n")
endfunction()

function(tavelkin_local_names_check)
  if(NOT TAVELKIN_TESTS)
    return()
  endif()
  find_package(Python3 COMPONENTS Interpreter)
  if(NOT Python3_FOUND)
    return()
  endif()
  get_property(content GLOBAL PROPERTY TAVELKIN_LOCAL_NAMES_GROUPS)
  set(list_file "${CMAKE_BINARY_DIR}/local_names_check/groups.txt")
  file(CONFIGURE OUTPUT "${list_file}" CONTENT "${content}" @ONLY)
  add_test(NAME local_names_check
    COMMAND ${Python3_EXECUTABLE} "${PROJECT_SOURCE_DIR}/cmake/local_names_check.py" "${list_file}")
  add_test(NAME local_names_check_rules
    COMMAND ${Python3_EXECUTABLE} "${PROJECT_SOURCE_DIR}/cmake/local_names_check_test.py")
  set_tests_properties(local_names_check local_names_check_rules PROPERTIES TIMEOUT 60)
endfunction()
