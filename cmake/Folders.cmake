# The source folders, in build order; a new subsystem folder joins the list. The tests and
# the benchmarks mirror them, each adding the folders it has.
set(VIDMIRA_FOLDERS platform foundation frames windowsizing stills recording sound capture display dongle automation ui shell mcp)

function(vidmira_add_folders)
  foreach(dir ${VIDMIRA_FOLDERS})
    if(CMAKE_CURRENT_SOURCE_DIR STREQUAL CMAKE_SOURCE_DIR OR EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
