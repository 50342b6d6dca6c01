# Each target offers its headers through an include directory of its own, so that only a
# target that links it can include them: the headers are linked into a folder of the
# build tree under the path they have in the source tree ("capture/DeviceObj.h").
#
#   vidmira_target_headers(<target> <PUBLIC|INTERFACE|PRIVATE>
#                          [FOLDERS <folder>...] [FILES <header>...])
#
# Folders and headers are named from the source root. A folder offers the headers directly
# in it, not those of its subfolders: a subfolder with code of its own is its own target.
function(vidmira_target_headers target scope)
  cmake_parse_arguments(H "" "" "FOLDERS;FILES" ${ARGN})
  string(TOLOWER "${scope}" kind)
  set(root "${CMAKE_BINARY_DIR}/include/${target}/${kind}")
  file(REMOVE_RECURSE "${root}")
  set(headers ${H_FILES})
  foreach(folder ${H_FOLDERS})
    file(GLOB found CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/${folder}/*.h")
    if(NOT found)
      message(FATAL_ERROR "vidmira_target_headers(${target}): no header in ${folder}")
    endif()
    list(APPEND headers ${found})
  endforeach()
  foreach(header ${headers})
    if(NOT EXISTS "${CMAKE_SOURCE_DIR}/${header}")
      message(FATAL_ERROR "vidmira_target_headers(${target}): ${header} does not exist")
    endif()
    get_filename_component(folder "${root}/${header}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${header}" "${root}/${header}" SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} "${root}")
endfunction()
