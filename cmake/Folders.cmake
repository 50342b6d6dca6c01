# The source folders, in build order. The tree, the tests and the benchmarks mirror them,
# and each adds a folder only once that folder holds a CMakeLists.txt.
set(VIDMIRA_FOLDERS platform app capture display dongle automation ui mcp)

function(vidmira_add_folders)
  foreach(dir ${VIDMIRA_FOLDERS})
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
