# The browser build (scripts/web): the program with the web backend, as vorkat.js and
# vorkat.wasm beside the page index.html in VORKAT_WEB_OUTPUT_DIR.
set(VORKAT_WEB_OUTPUT_DIR "${CMAKE_BINARY_DIR}/site" CACHE PATH "Where the page is written")
set(web_dir "${CMAKE_SOURCE_DIR}/src/platform/web")

file(GLOB VORKAT_WEB_SOURCES CONFIGURE_DEPENDS "${web_dir}/*.cpp")

add_executable(vorkat src/app/main.cpp ${VORKAT_WEB_SOURCES})
target_compile_definitions(vorkat PRIVATE VORKAT_VERSION="${PROJECT_VERSION}")
target_link_libraries(vorkat PRIVATE vorkat_core)
set_target_properties(vorkat PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY
                                                    "${VORKAT_WEB_OUTPUT_DIR}")

# Functions of the page that sleep: the program's stack is unwound while they wait.
set(web_async_imports
    "vorkat_web_sleep,vorkat_web_begin_file_update,vorkat_web_end_file_update")
target_link_options(vorkat PRIVATE
  "SHELL:--js-library ${web_dir}/vorkat_library.js"
  -lidbfs.js
  -sASYNCIFY
  "-sASYNCIFY_IMPORTS=[${web_async_imports}]"
  -sASYNCIFY_STACK_SIZE=65536
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=33554432
  "-sEXPORTED_RUNTIME_METHODS=[]"
  # The page makes a new instance for each run ("Play again" after the program ended).
  -sMODULARIZE=1
  -sEXPORT_NAME=createVorkat)
set_property(TARGET vorkat APPEND PROPERTY LINK_DEPENDS
             "${web_dir}/vorkat_library.js")

# The page beside them, copied again whenever they change: the page, its touch controls, the web
# app manifest, the icons (drawn by the host build's make_icons, as the desktop's are) and the
# service worker, which names every file with a fingerprint of the build.
set(VORKAT_HOST_MAKE_ICONS "" CACHE FILEPATH "The icon maker make_icons built for the host")
if(NOT EXISTS "${VORKAT_HOST_MAKE_ICONS}")
  message(FATAL_ERROR "The browser build needs VORKAT_HOST_MAKE_ICONS (scripts/web builds it)")
endif()
set(page_files index.html touch_controls.js manifest.webmanifest)
set(page_outputs "")
foreach(name IN LISTS page_files)
  add_custom_command(OUTPUT "${VORKAT_WEB_OUTPUT_DIR}/${name}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${web_dir}/${name}" "${VORKAT_WEB_OUTPUT_DIR}/${name}"
    DEPENDS "${web_dir}/${name}"
    COMMENT "Copying ${name}")
  list(APPEND page_outputs "${VORKAT_WEB_OUTPUT_DIR}/${name}")
endforeach()
set(icon_names "")
set(icon_outputs "")
foreach(size IN ITEMS 16 24 32 48 64 128 256)
  list(APPEND icon_names "icons/${size}x${size}.png")
  list(APPEND icon_outputs "${VORKAT_WEB_OUTPUT_DIR}/icons/${size}x${size}.png")
endforeach()
add_custom_command(OUTPUT ${icon_outputs}
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${VORKAT_WEB_OUTPUT_DIR}/icons"
  COMMAND "${VORKAT_HOST_MAKE_ICONS}" "${VORKAT_WEB_OUTPUT_DIR}/icons"
          "${CMAKE_BINARY_DIR}/unused_window_icon.cpp"
  DEPENDS "${VORKAT_HOST_MAKE_ICONS}"
  COMMENT "Drawing the page's icons")
set(worker_files ${page_files} vorkat.js vorkat.wasm ${icon_names})
list(JOIN worker_files "|" worker_list)
set(worker_inputs ${page_outputs} ${icon_outputs} "$<TARGET_FILE:vorkat>")
add_custom_command(OUTPUT "${VORKAT_WEB_OUTPUT_DIR}/sw.js"
  COMMAND "${CMAKE_COMMAND}" -DDIR=${VORKAT_WEB_OUTPUT_DIR} "-DFILES=${worker_list}"
          -DTEMPLATE=${web_dir}/service_worker.js -DOUTPUT=${VORKAT_WEB_OUTPUT_DIR}/sw.js
          -P "${CMAKE_SOURCE_DIR}/cmake/WebServiceWorker.cmake"
  DEPENDS ${worker_inputs} vorkat "${web_dir}/service_worker.js"
          "${CMAKE_SOURCE_DIR}/cmake/WebServiceWorker.cmake"
  COMMENT "Writing the service worker"
  VERBATIM)
add_custom_target(vorkat_page ALL DEPENDS ${page_outputs} ${icon_outputs}
                                          "${VORKAT_WEB_OUTPUT_DIR}/sw.js")
