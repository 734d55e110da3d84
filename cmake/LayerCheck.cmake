# Refuses, at configure time, any include in src/ that runs upwards through the layers, and any
# include of SDL or Emscripten outside the backend that is built on it.
#
# The folders of src/ form a stack, listed from the bottom up in VORKAT_LAYERS; a file may include
# headers of its own folder and of the folders below it. The backends in src/backends/<name>/
# build on the layers below alone, and no other folder includes them: the program reaches them
# through the factories in backends/backends.h.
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
      # A backend is the folder below backends/ that holds the file, if any.
      set(own_backend "")
      if(rel MATCHES "^backends/([^/]+)/")
        set(own_backend "${CMAKE_MATCH_1}")
      endif()
      # SDL only in backends/sdl, Emscripten only in backends/web, at any depth below them.
      file(STRINGS "${f}" sdl_includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](SDL2/)?SDL")
      if(sdl_includes AND NOT own_backend STREQUAL "sdl")
        string(APPEND problems "\n  ${rel} includes SDL; only src/backends/sdl may")
      endif()
      file(STRINGS "${f}" web_includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]emscripten[./]")
      if(web_includes AND NOT own_backend STREQUAL "web")
        string(APPEND problems "\n  ${rel} includes Emscripten; only src/backends/web may")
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
        elseif(target MATCHES "^backends/([^/]+)/" AND NOT CMAKE_MATCH_1 STREQUAL own_backend)
          string(APPEND problems
                 "\n  ${rel} (layer ${layer}) includes ${target} from the backend "
                 "backends/${CMAKE_MATCH_1}, which only the program's factories reach")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(problems)
    list(JOIN layers " < " order)
    message(FATAL_ERROR "Includes must run down the layers (${order}):${problems}")
  endif()
endfunction()
