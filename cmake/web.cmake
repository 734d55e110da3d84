# The browser build (scripts/web): the program with the web backend, as vorkat.js and
# vorkat.wasm beside the page index.html in VORKAT_WEB_OUTPUT_DIR; and the same page with the
# browser tests' hooks (web_test_hooks.cpp) in VORKAT_WEB_TEST_OUTPUT_DIR. The shipped page has
# no hooks.
set(VORKAT_WEB_OUTPUT_DIR "${CMAKE_BINARY_DIR}/site" CACHE PATH "Where the page is written")
set(VORKAT_WEB_TEST_OUTPUT_DIR "${CMAKE_BINARY_DIR}/site-test" CACHE PATH
    "Where the page with the browser tests' hooks is written")
set(web_dir "${CMAKE_SOURCE_DIR}/src/backends/web")

set(VORKAT_HOST_MAKE_ICONS "" CACHE FILEPATH "The icon maker make_icons built for the host")
if(NOT EXISTS "${VORKAT_HOST_MAKE_ICONS}")
  message(FATAL_ERROR "The browser build needs VORKAT_HOST_MAKE_ICONS (scripts/web builds it)")
endif()

file(GLOB VORKAT_WEB_SOURCES CONFIGURE_DEPENDS "${web_dir}/*.cpp")
list(REMOVE_ITEM VORKAT_WEB_SOURCES "${web_dir}/web_test_hooks.cpp")

# Functions of the page that sleep: the program's stack is unwound while they wait.
set(web_async_imports
    "vorkat_web_sleep,vorkat_web_begin_file_update,vorkat_web_end_file_update")

function(vorkat_web_page target output_dir)
  add_executable(${target} src/app/main.cpp ${VORKAT_WEB_SOURCES} ${ARGN})
  target_compile_definitions(${target} PRIVATE ${VORKAT_PROGRAM_DEFINITIONS})
  target_link_libraries(${target} PRIVATE vorkat_core)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME vorkat SUFFIX ".js"
                                             RUNTIME_OUTPUT_DIRECTORY "${output_dir}")
  target_link_options(${target} PRIVATE
    "SHELL:--js-library ${web_dir}/vorkat_library.js"
    "SHELL:--js-library ${web_dir}/vorkat_gamepad.js"
    "SHELL:--js-library ${web_dir}/share_library.js"
    -lidbfs.js
    -sASYNCIFY
    "-sASYNCIFY_IMPORTS=[${web_async_imports}]"
    -sASYNCIFY_STACK_SIZE=65536
    -sENVIRONMENT=web
    -sALLOW_MEMORY_GROWTH=1
    # The smallest code: a compact allocator (the program allocates little, once) and the
    # optimiser's size level at link time. Together they take about 3 KB off the gzipped files.
    -sMALLOC=emmalloc
    -Oz
    -sINITIAL_MEMORY=33554432
    "-sEXPORTED_RUNTIME_METHODS=[]"
    # The page makes a new instance for each run ("Play again" after the program ended).
    -sMODULARIZE=1
    -sEXPORT_NAME=createVorkat)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${web_dir}/vorkat_library.js"
                                                           "${web_dir}/vorkat_gamepad.js"
                                                           "${web_dir}/share_library.js")

  # The page beside them, copied again whenever they change: the page, its touch controls, the
  # web app manifest, the icons (drawn by the host build's make_icons, as the desktop's are) and
  # the service worker, which names every file with a fingerprint of the build; share.js is the
  # shared table's control.
  set(page_files index.html touch_controls.js share.js manifest.webmanifest)
  set(page_outputs "")
  foreach(name IN LISTS page_files)
    add_custom_command(OUTPUT "${output_dir}/${name}"
      COMMAND "${CMAKE_COMMAND}" -E copy "${web_dir}/${name}" "${output_dir}/${name}"
      DEPENDS "${web_dir}/${name}"
      COMMENT "Copying ${name} for ${target}")
    list(APPEND page_outputs "${output_dir}/${name}")
  endforeach()
  set(icon_names "")
  set(icon_outputs "")
  foreach(size IN ITEMS 16 24 32 48 64 128 256)
    list(APPEND icon_names "icons/${size}x${size}.png")
    list(APPEND icon_outputs "${output_dir}/icons/${size}x${size}.png")
  endforeach()
  add_custom_command(OUTPUT ${icon_outputs}
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_dir}/icons"
    COMMAND "${VORKAT_HOST_MAKE_ICONS}" "${output_dir}/icons"
            "${CMAKE_CURRENT_BINARY_DIR}/${target}_unused_window_icon.cpp"
    DEPENDS "${VORKAT_HOST_MAKE_ICONS}"
    COMMENT "Drawing the page's icons for ${target}")
  set(worker_files ${page_files} vorkat.js vorkat.wasm ${icon_names})
  list(JOIN worker_files "|" worker_list)
  add_custom_command(OUTPUT "${output_dir}/sw.js"
    COMMAND "${CMAKE_COMMAND}" -DDIR=${output_dir} "-DFILES=${worker_list}"
            -DTEMPLATE=${web_dir}/service_worker.js -DOUTPUT=${output_dir}/sw.js
            -P "${CMAKE_SOURCE_DIR}/cmake/WebServiceWorker.cmake"
    DEPENDS ${page_outputs} ${icon_outputs} "$<TARGET_FILE:${target}>" ${target}
            "${web_dir}/service_worker.js" "${CMAKE_SOURCE_DIR}/cmake/WebServiceWorker.cmake"
    COMMENT "Writing the service worker for ${target}"
    VERBATIM)
  add_custom_target(${target}_page ALL DEPENDS ${page_outputs} ${icon_outputs}
                                               "${output_dir}/sw.js")
endfunction()

vorkat_web_page(vorkat "${VORKAT_WEB_OUTPUT_DIR}")
vorkat_web_page(vorkat_test_page "${VORKAT_WEB_TEST_OUTPUT_DIR}" "${web_dir}/web_test_hooks.cpp")
