# Each source folder is its own library target, and a target sees the
# headers of its own folder and of the targets it links, nothing more: its
# include root in the build tree holds a link to its folder alone, so
# `#include "runner/step_runner.h"` from a folder below the runner finds no
# such file. `folder` is the include path its headers are named by
# ("geometry", "cos/objects").
function(tavelkin_folder_headers target folder)
  set(root "${CMAKE_BINARY_DIR}/include_roots/${target}")
  set(link "${root}/${folder}")
  get_filename_component(parent "${link}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  if(NOT IS_SYMLINK "${link}")
    file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${link}" SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC "${root}")
endfunction()
