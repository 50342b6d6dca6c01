# The source folders in dependency order: a folder includes only folders before it, never
# one after it (tests/layout checks every include). The layers over the operating system,
# the foundation every subsystem shares, the subsystems, the windows, the shell, and
# vidmira-mcp, which uses only platform/. A new folder joins the list where what it uses
# comes before it. The tests and the benchmarks mirror the folders, each adding those it has.
set(VIDMIRA_FOLDERS
  platform
  foundation
  frames windowsizing renderingsettings stills recording sound effects capture dongle automation
  display ui
  shell
  mcp)

# Includes against that order that are still to go, each as "from>to"; an entry is removed
# with the change that ends its include (the check fails on one that no longer occurs).
set(VIDMIRA_FOLDER_ORDER_EXCEPTIONS)

function(vidmira_add_folders)
  foreach(dir ${VIDMIRA_FOLDERS})
    if(CMAKE_CURRENT_SOURCE_DIR STREQUAL CMAKE_SOURCE_DIR OR EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
