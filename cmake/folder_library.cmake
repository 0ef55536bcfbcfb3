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
# Every folder library is listed for the link check (cmake/link_check.cmake),
# which finds a symbol a library uses but only a library it does not link
# defines.
function(tavelkin_folder target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;PUBLIC;PRIVATE")
  set(root "${CMAKE_BINARY_DIR}/include_roots/${target}")
  set(link "${root}/${folder}")
  get_filename_component(parent "${link}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  if(NOT IS_SYMLINK "${link}")
    file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${link}" SYMBOLIC)
  endif()
  if(arg_SOURCES)
    add_library(${target} ${arg_SOURCES})
    target_include_directories(${target} PUBLIC "${root}")
    target_link_libraries(${target} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE} tavelkin_warnings)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${root}")
    target_link_libraries(${target} INTERFACE ${arg_PUBLIC})
  endif()
  set_property(GLOBAL APPEND PROPERTY TAVELKIN_FOLDER_TARGETS ${target})
endfunction()

# The folder libraries made so far whose names begin with `prefix`.
function(tavelkin_folder_targets out prefix)
  get_property(all GLOBAL PROPERTY TAVELKIN_FOLDER_TARGETS)
  list(FILTER all INCLUDE REGEX "^${prefix}")
  set(${out} ${all} PARENT_SCOPE)
endfunction()
