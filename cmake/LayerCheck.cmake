# Refuses, at configure time, any include in src/ that runs upwards through the layers.
#
# The folders of src/ form a stack, listed from the bottom up in VORKAT_LAYERS; a file may include
# headers of its own folder and of the folders below it. The backends in src/platform/<name>/
# build on the platform layer alone, and no other folder includes them: the program reaches them
# through the factories in platform/platform_backends.h.
function(vorkat_check_layers source_dir)
  set(layers ${ARGN})
  list(LENGTH layers count)
  set(problems "")
  foreach(level RANGE 0 ${count})
    if(level EQUAL count)
      break()
    endif()
    list(GET layers ${level} layer)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS "${source_dir}/${layer}/*.h"
         "${source_dir}/${layer}/*.cpp")
    foreach(f IN LISTS files)
      file(RELATIVE_PATH rel "${source_dir}" "${f}")
      # A backend is the folder below platform/ that holds the file, if any.
      set(own_backend "")
      if(rel MATCHES "^platform/([^/]+)/")
        set(own_backend "${CMAKE_MATCH_1}")
      endif()
      file(STRINGS "${f}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" target "${line}")
        if(NOT target MATCHES "/")
          continue()  # generated or same-folder files
        endif()
        string(REGEX REPLACE "/.*" "" target_layer "${target}")
        list(FIND layers "${target_layer}" target_level)
        if(target_level EQUAL -1)
          continue()  # not a folder of src/
        endif()
        if(target_level GREATER level)
          string(APPEND problems
                 "\n  ${rel} (layer ${layer}) includes ${target} from the higher layer "
                 "${target_layer}")
        elseif(target MATCHES "^platform/([^/]+)/" AND NOT CMAKE_MATCH_1 STREQUAL own_backend)
          string(APPEND problems
                 "\n  ${rel} (layer ${layer}) includes ${target} from the backend "
                 "platform/${CMAKE_MATCH_1}, which only the program's factories reach")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(problems)
    list(JOIN layers " < " order)
    message(FATAL_ERROR "Includes must run down the layers (${order}):${problems}")
  endif()
endfunction()
