# The link check: every symbol a listed library leaves undefined must be
# defined by the library itself, by a library it links (directly or through
# those), or by the system; a symbol that only a library it does not link
# defines is a hidden link cycle, which the include graph cannot show and
# which links only because every program pulls in both libraries.
#
# At the end of the configuration the folder libraries (those
# tavelkin_folder makes) and everything they link are written out, one line
# each, "name<TAB>file<TAB>linked;names", for cmake/link_check.py, which
# reads their symbols with readelf.

# The libraries every program gets from the compiler driver.
function(tavelkin_system_libraries out)
  set(files "")
  foreach(name libstdc++.so.6 libm.so.6 libc.so.6 libgcc_s.so.1 libmvec.so.1)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
                    OUTPUT_VARIABLE file OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${file}" AND EXISTS "${file}")
      list(APPEND files "${file}")
    endif()
  endforeach()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
                  OUTPUT_VARIABLE file OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(EXISTS "${file}")
    list(APPEND files "${file}")
  endif()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# The targets `target` names as linked: plain target names, with
# $<LINK_ONLY:...> unwrapped and other expressions and non-targets left out.
function(tavelkin_linked_targets out target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(links ${target} LINK_LIBRARIES)
    get_target_property(imported ${target} IMPORTED)
    if(imported)
      get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
    endif()
  endif()
  set(targets "")
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
    if(TARGET "${link}")
      list(APPEND targets "${link}")
    endif()
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(tavelkin_write_link_list file)
  get_property(pending GLOBAL PROPERTY TAVELKIN_FOLDER_TARGETS)
  set(checked ${pending})
  set(seen "")
  set(lines "")
  while(pending)
    list(POP_FRONT pending target)
    if(target IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${target})
    tavelkin_linked_targets(linked ${target})
    list(APPEND pending ${linked})
    get_target_property(type ${target} TYPE)
    set(path "")
    if(type MATCHES "^(STATIC|SHARED|UNKNOWN)_LIBRARY$")
      set(path "$<TARGET_FILE:${target}>")
    endif()
    string(REPLACE ";" "," linked "${linked}")
    set(mark "")
    if(target IN_LIST checked)
      set(mark "check")
    endif()
    list(APPEND lines "${target}\t${path}\t${linked}\t${mark}")
  endwhile()
  tavelkin_system_libraries(system)
  foreach(library IN LISTS system)
    list(APPEND lines "system\t${library}\t\t")
  endforeach()
  list(JOIN lines "\n" content)
  file(GENERATE OUTPUT "${file}" CONTENT "${content}\n")
endfunction()

if(TAVELKIN_TESTS)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_FOUND)
    set(list_file "${CMAKE_BINARY_DIR}/link_check/libraries.txt")
    tavelkin_write_link_list("${list_file}")
    add_test(NAME link_check_folder_libraries
      COMMAND ${Python3_EXECUTABLE} "${CMAKE_CURRENT_LIST_DIR}/link_check.py" "${list_file}")
    set_tests_properties(link_check_folder_libraries PROPERTIES TIMEOUT 60)
  endif()
endif()
