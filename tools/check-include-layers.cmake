# Includes follow the links: a library's sources, headers and tests include
# "folder/..." only from itself or a library in its link closure, so an
# include cycle cannot hide behind links that point one way. An included path
# belongs to the library with the longest matching folder ("fs/ntfs/ui/x.h" is
# fs_ntfs_ui's, "fs/ntfs/x.h" fs_ntfs's).
#
# Input, as variables:
#   ZOVA_LAYER_LIBRARIES     the libraries' target names
#   ZOVA_LAYER_DIR_<name>    a library's folder, relative to the source tree
#   ZOVA_LAYER_LINKS_<name>  the libraries it links directly
#   ZOVA_LAYER_EXEMPT        files not checked, each with its reason beside it
# Included by CMakeLists.txt, or run over a file that sets them:
#   cmake -DZOVA_SOURCE_DIR=TREE -DZOVA_LAYERS=FILE -P check-include-layers.cmake
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# An include line, with the newline before it: a whole file read and matched
# at once is several times faster than file(STRINGS ... REGEX).
set(zova_layer_include "\n[ \t]*#[ \t]*include[ \t]*\"[^\"\n]+/[^\"\n]*\"")
set(zova_layer_path "^[^\"]*\"([^\"]+)\"$")

# Every library a library reaches through its links, itself included.
function(zova_layer_closure name result)
  set(pending ${name})
  set(seen "")
  while(pending)
    list(POP_FRONT pending current)
    if(NOT current IN_LIST seen)
      list(APPEND seen ${current})
      list(APPEND pending ${ZOVA_LAYER_LINKS_${current}})
    endif()
  endwhile()
  set(${result} ${seen} PARENT_SCOPE)
endfunction()

# Sets owner_<folder> once per folder: the library of the longest matching
# folder, "no library" inside the tree, empty outside it (a system header).
macro(zova_layer_owner folder)
  if(NOT DEFINED owner_${folder})
    set(prefix ${folder})
    while(NOT DEFINED owner_${prefix} AND prefix MATCHES "/")
      string(REGEX REPLACE "/[^/]*$" "" prefix ${prefix})
    endwhile()
    if(DEFINED owner_${prefix})
      set(owner_${folder} ${owner_${prefix}})
    elseif(IS_DIRECTORY ${source_dir}/${prefix})
      set(owner_${folder} "no library")
    else()
      set(owner_${folder} "")
    endif()
  endif()
endmacro()

# The include lines of one library's files, each reduced to its path.
function(zova_layer_includes source_dir files result)
  set(paths "")
  foreach(file ${files})
    file(READ ${source_dir}/${file} text)
    string(REGEX MATCHALL "${zova_layer_include}" lines "\n${text}")
    list(APPEND paths ${lines})
  endforeach()
  list(TRANSFORM paths REPLACE "${zova_layer_path}" "\\1")
  set(${result} ${paths} PARENT_SCOPE)
endfunction()

function(zova_check_include_layers source_dir)
  foreach(name ${ZOVA_LAYER_LIBRARIES})
    set(owner_${ZOVA_LAYER_DIR_${name}} ${name})
  endforeach()
  set(failures "")
  foreach(name ${ZOVA_LAYER_LIBRARIES})
    set(dir ${source_dir}/${ZOVA_LAYER_DIR_${name}})
    file(GLOB files RELATIVE ${source_dir} ${dir}/*.cpp ${dir}/*.h)
    list(REMOVE_ITEM files ${ZOVA_LAYER_EXEMPT})
    # The library's included folders at once; its files one by one only when
    # one of them is foreign, to name them.
    zova_layer_includes(${source_dir} "${files}" paths)
    list(TRANSFORM paths REPLACE "/[^/]*$" "" OUTPUT_VARIABLE folders)
    list(REMOVE_DUPLICATES folders)
    zova_layer_closure(${name} allowed)
    set(foreign "")
    foreach(folder ${folders})
      zova_layer_owner(${folder})
      if(NOT owner_${folder} STREQUAL "" AND NOT owner_${folder} IN_LIST allowed)
        list(APPEND foreign ${folder})
      endif()
    endforeach()
    if(NOT foreign)
      continue()
    endif()
    foreach(file ${files})
      zova_layer_includes(${source_dir} ${file} paths)
      foreach(path ${paths})
        string(REGEX REPLACE "/[^/]*$" "" folder ${path})
        if(folder IN_LIST foreign)
          list(APPEND failures "${file} (${name}) includes \"${path}\" (${owner_${folder}}), which ${name} does not link")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "includes that go against the links:\n  ${text}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  include(${ZOVA_LAYERS})
  zova_check_include_layers(${ZOVA_SOURCE_DIR})
endif()
