# Each source folder is its own library target.
#
# tavelkin_folder(TARGET FOLDER [SOURCES ...] [ALONE ...] [PUBLIC ...]
#                 [PRIVATE ...])
# makes the library of the current source folder. Its headers are reached by
# their folder path ("cos/objects/object.h", "runner/step_runner.h") through
# an include root in the build folder that holds a link to this one folder
# alone, so a library sees the headers of the libraries it links and no
# others: an include that runs to a folder above, or to one not linked, does
# not build. PUBLIC links the libraries that its headers include, PRIVATE
# those only its sources include. Without SOURCES the folder holds headers
# only and the target is an interface library.
#
# The sources are compiled a few at a time, each few as one generated unit
# (see tavelkin_folder_units below); the ALONE sources, whose file-local
# names clash with another file's of the folder or that have compile flags of
# their own, stay units of their own, as do generated sources.
#
# Every folder library is listed for the link check (cmake/link_check.cmake),
# which finds a symbol a library uses but only a library it does not link
# defines.
function(tavelkin_folder target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;ALONE;PUBLIC;PRIVATE")
  set(root "${CMAKE_BINARY_DIR}/include_roots/${target}")
  set(link "${root}/${folder}")
  get_filename_component(parent "${link}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  if(NOT IS_SYMLINK "${link}")
    file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${link}" SYMBOLIC)
  endif()
  if(arg_SOURCES)
    tavelkin_folder_units(units ${target} "${folder}" "${arg_SOURCES}" "${arg_ALONE}")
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

# A folder's sources compile in units of at most TAVELKIN_FOLDER_BATCH: the
# standard library and the headers the sources share are then parsed once
# for the unit instead of once a file, which takes most of the compile time
# of a folder. A unit includes its sources by their folder path, through
# the folder's include root, so its text is the same in every clone (the
# compiler cache then serves a fresh clone) and it reaches no header the
# library could not reach before. A unit file is rewritten only when its
# text changes, so reconfiguring rebuilds nothing.
set(TAVELKIN_FOLDER_BATCH 12)

function(tavelkin_folder_units out target folder sources alone)
  set(units "")
  set(batch "")
  foreach(source IN LISTS sources)
    if(source IN_LIST alone OR IS_ABSOLUTE "${source}" OR NOT source MATCHES "\\.cc$")
      list(APPEND units "${source}")
    else()
      list(APPEND batch "${source}")
    endif()
  endforeach()
  list(LENGTH batch count)
  if(count LESS 2)
    set(${out} ${units} ${batch} PARENT_SCOPE)
    return()
  endif()
  # Units of nearly equal size, as few as the batch allows.
  math(EXPR unit_count "(${count} + ${TAVELKIN_FOLDER_BATCH} - 1) / ${TAVELKIN_FOLDER_BATCH}")
  math(EXPR last "${unit_count} - 1")
  set(position 0)
  foreach(index RANGE ${last})
    math(EXPR end "(${index} + 1) * ${count} / ${unit_count}")
    set(text "// The sources of ${target}, unit ${index}.\n")
    while(position LESS end)
      list(GET batch ${position} source)
      string(APPEND text "#include \"${folder}/${source}\"\n")
      math(EXPR position "${position} + 1")
    endwhile()
    set(unit "${CMAKE_CURRENT_BINARY_DIR}/${target}_units/unit_${index}.cc")
    file(CONFIGURE OUTPUT "${unit}" CONTENT "${text}" @ONLY)
    list(APPEND units "${unit}")
  endforeach()
  set(${out} ${units} PARENT_SCOPE)
endfunction()

# The folder libraries made so far whose names begin with `prefix`.
function(tavelkin_folder_targets out prefix)
  get_property(all GLOBAL PROPERTY TAVELKIN_FOLDER_TARGETS)
  list(FILTER all INCLUDE REGEX "^${prefix}")
  set(${out} ${all} PARENT_SCOPE)
endfunction()
