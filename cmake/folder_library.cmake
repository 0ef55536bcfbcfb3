# Each source folder is its own library target.
#
# tavelkin_folder(TARGET FOLDER [SOURCES ...] [PUBLIC ...] [PRIVATE ...])
# makes the library of the current source folder. Its headers are reached by
# their folder path ("cos/objects/object.h", "runner/step_runner.h") through
# an include root in the build folder that holds a link to this one folder
# alone, so a library sees the headers of the libraries it links and no
# others: an include that runs to a folder above, or to one not linked, does
# not build. PUBLIC links the libraries that its headers include, PRIVATE
# those only its sources include. Without SOURCES the folder holds headers
# only and the target is an interface library.
#
# The sources are compiled together, as one generated unit (see
# tavelkin_folder_units below); a generated source stays a unit of its own.
# A flag one source needs is the folder's (target_compile_definitions), and
# every file-local name of the folder is a name of its own: the local names
# check (cmake/local_names_check.cmake) finds two files that define one.
#
# Every folder library is listed for the link check (cmake/link_check.cmake),
# which finds a symbol a library uses but only a library it does not link
# defines.
function(tavelkin_folder target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;PUBLIC;PRIVATE")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tavelkin_folder(${target}): unknown arguments ${arg_UNPARSED_ARGUMENTS}"
      " (a folder's sources compile as one unit: none stays alone)")
  endif()
  set(root "${CMAKE_BINARY_DIR}/include_roots/${target}")
  set(link "${root}/${folder}")
  get_filename_component(parent "${link}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  if(NOT IS_SYMLINK "${link}")
    file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${link}" SYMBOLIC)
  endif()
  if(arg_SOURCES)
    tavelkin_folder_units(units ${target} "${folder}" "${arg_SOURCES}")
    tavelkin_local_names_group(${target} ${arg_SOURCES})
    add_library(${target} ${units})
    target_include_directories(${target} PUBLIC "${root}")
    target_link_libraries(${target} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE} tavelkin_warnings)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${root}")
    target_link_libraries(${target} INTERFACE ${arg_PUBLIC})
  endif()
  set_property(GLOBAL APPEND PROPERTY TAVELKIN_FOLDER_TARGETS ${target})
endfunction()

# A folder's sources compile as one unit: the standard library and the
# headers the sources share are then parsed once for the folder instead of
# once a file, which takes most of the compile time of a folder, and a clash
# of two files' local names stops the build. A unit includes its sources by
# their folder path, through the folder's include root, so its text is the
# same in every clone (the compiler cache then serves a fresh clone) and it
# reaches no header the library could not reach before. A unit file is
# rewritten only when its text changes, so reconfiguring rebuilds nothing.
function(tavelkin_folder_units out target folder sources)
  set(units "")
  set(batch "")
  set(text "// The sources of ${target}.\n")
  foreach(source IN LISTS sources)
    if(IS_ABSOLUTE "${source}" OR NOT source MATCHES "\\.cc$")
      list(APPEND units "${source}")
    else()
      list(APPEND batch "${source}")
      string(APPEND text "#include \"${folder}/${source}\"\n")
    endif()
  endforeach()
  list(LENGTH batch count)
  if(count EQUAL 1)
    list(APPEND units ${batch})
  elseif(count GREATER 1)
    set(unit "${CMAKE_CURRENT_BINARY_DIR}/${target}_units/unit.cc")
    file(CONFIGURE OUTPUT "${unit}" CONTENT "${text}" @ONLY)
    list(APPEND units "${unit}")
  endif()
  set(${out} ${units} PARENT_SCOPE)
endfunction()

# The folder libraries made so far whose names begin with `prefix`.
function(tavelkin_folder_targets out prefix)
  get_property(all GLOBAL PROPERTY TAVELKIN_FOLDER_TARGETS)
  list(FILTER all INCLUDE REGEX "^${prefix}")
  set(${out} ${all} PARENT_SCOPE)
endfunction()
