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
list(REMOVE_ITEM VORKAT_WEB_SOURCES "${web_dir}/web_test_hooks.cpp" "${web_dir}/web_watch.cpp")

# Functions of the page that sleep: the program's stack is unwound while they wait.
set(web_async_imports
    "vorkat_web_sleep,vorkat_web_begin_file_update,vorkat_web_end_file_update")

# Functions that never reach a sleep although they call through a pointer (which could, for all
# the linker knows): left as they are, they and every caller would carry the code that unwinds
# and rewinds the stack, about 14 KB gzipped. Only code that cannot sleep belongs here, whatever
# it calls: one that slept below a name here would break the page. The test page traps at once
# should that happen (asyncify-asserts), so the browser tests catch it on every path they take.
# Patterns over the names the linker gives (`*` for any text, `.` for a space; no commas).
set(web_never_sleeps
    # The C library's formatted output and number parsing: FILE's write and read functions.
    __fwritex fwrite out pad fmt_fp printf_core pop_arg __vfprintf_internal vfiprintf fiprintf
    snprintf __shgetc scanexp strtox strtod fflush
    # The C++ runtime's type checks.
    __cxxabiv1::*
    # Writing JSON: the state the page publishes, a recording's header.
    *nlohmann::json_abi* platform::JsonWriter::*
    # The sound, rendered without blocking (the audio thread's rule), and the clock's reading.
    platform::AudioSource::* platform::AudioTap::* music::Synth::* "platform::Clock()" "*::NowNs()"
    # A failure: the error policy sets its flag or ends the program through the backend's
    # Shutdown, which never waits.
    platform::ReportFailure* platform::EndWithFailure* platform::EndProgram*
    platform::ErrorPolicy* "platform::(anonymous.namespace)::Fail*")
list(JOIN web_never_sleeps "\n" web_never_sleeps_lines)
set(web_never_sleeps_file "${CMAKE_BINARY_DIR}/web_never_sleeps.txt")
file(CONFIGURE OUTPUT "${web_never_sleeps_file}" CONTENT "${web_never_sleeps_lines}\n")

# The program as the page runs it: `target` writes NAME.js and NAME.wasm into `output_dir`,
# with the factory `export_name` (the page makes a new instance for each run).
# `incoming` names what the page's script hands the program's factory.
function(vorkat_web_program target name export_name output_dir incoming)
  target_compile_definitions(${target} PRIVATE ${VORKAT_PROGRAM_DEFINITIONS})
  target_link_libraries(${target} PRIVATE vorkat_core)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} SUFFIX ".js"
                                             RUNTIME_OUTPUT_DIRECTORY "${output_dir}")
  target_link_options(${target} PRIVATE
    "SHELL:--js-library ${web_dir}/vorkat_library.js"
    "SHELL:--js-library ${web_dir}/vorkat_sound.js"
    "SHELL:--js-library ${web_dir}/vorkat_gamepad.js"
    "SHELL:--js-library ${web_dir}/share_library.js"
    -lidbfs.js
    -sASYNCIFY
    "-sASYNCIFY_IMPORTS=[${web_async_imports}]"
    -sASYNCIFY_STACK_SIZE=65536
    "-sASYNCIFY_REMOVE=@${web_never_sleeps_file}"
    -sENVIRONMENT=web
    -sALLOW_MEMORY_GROWTH=1
    # The smallest code: a compact allocator (the program allocates little, once) and the
    # optimiser's size level at link time. Together they take about 3 KB off the gzipped files.
    -sMALLOC=emmalloc
    -Oz
    # Once more after the stack's unwinding code went in: about 300 bytes.
    -sBINARYEN_EXTRA_PASSES=-Oz
    # Only what the page's script passes, and the browser's own text decoder.
    "-sINCOMING_MODULE_JS_API=[${incoming}]"
    -sTEXTDECODER=2
    -sINITIAL_MEMORY=33554432
    "-sEXPORTED_RUNTIME_METHODS=[]"
    -sMODULARIZE=1
    -sEXPORT_NAME=${export_name})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${web_dir}/vorkat_library.js"
                                                           "${web_dir}/vorkat_sound.js"
                                                           "${web_dir}/vorkat_gamepad.js"
                                                           "${web_dir}/share_library.js"
                                                           "${web_never_sleeps_file}")
endfunction()

function(vorkat_web_page target output_dir)
  add_executable(${target} src/app/main.cpp ${VORKAT_WEB_SOURCES} ${ARGN})
  # A new instance for each run ("Play again" after the program ended).
  vorkat_web_program(${target} vorkat createVorkat "${output_dir}" "print,printErr,onAbort")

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
# The test page traps when the stack unwinds through a function that was left without the
# unwinding code (web_never_sleeps above).
target_link_options(vorkat_test_page PRIVATE "-sBINARYEN_EXTRA_PASSES=--pass-arg=asyncify-asserts,-Oz")

# The replay viewer, which the page loads only to watch a game of its shared table (watch.js,
# index.html?watch=ID): the program with the replayer, as vorkat-viewer.js and .wasm, so that
# the game's own first load stays as small as it is. It goes beside both pages; the service
# worker does not keep it (a game to watch comes from the network anyway).
add_executable(vorkat_viewer src/app/main.cpp ${VORKAT_WEB_SOURCES} "${web_dir}/web_watch.cpp")
vorkat_web_program(vorkat_viewer vorkat-viewer createVorkatViewer "${VORKAT_WEB_OUTPUT_DIR}"
                   "print,printErr,onAbort,quit")
target_compile_definitions(vorkat_viewer PRIVATE VORKAT_WEB_VIEWER)
target_link_options(vorkat_viewer PRIVATE "SHELL:--js-library ${web_dir}/watch_library.js")
set_property(TARGET vorkat_viewer APPEND PROPERTY LINK_DEPENDS "${web_dir}/watch_library.js")
set(viewer_outputs "")
foreach(name IN ITEMS watch.js)
  add_custom_command(OUTPUT "${VORKAT_WEB_OUTPUT_DIR}/${name}" "${VORKAT_WEB_TEST_OUTPUT_DIR}/${name}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${web_dir}/${name}" "${VORKAT_WEB_OUTPUT_DIR}/${name}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${web_dir}/${name}" "${VORKAT_WEB_TEST_OUTPUT_DIR}/${name}"
    DEPENDS "${web_dir}/${name}"
    COMMENT "Copying ${name} for the viewer")
  list(APPEND viewer_outputs "${VORKAT_WEB_OUTPUT_DIR}/${name}" "${VORKAT_WEB_TEST_OUTPUT_DIR}/${name}")
endforeach()
add_custom_command(OUTPUT "${VORKAT_WEB_TEST_OUTPUT_DIR}/vorkat-viewer.js"
                          "${VORKAT_WEB_TEST_OUTPUT_DIR}/vorkat-viewer.wasm"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${VORKAT_WEB_TEST_OUTPUT_DIR}"
  COMMAND "${CMAKE_COMMAND}" -E copy "${VORKAT_WEB_OUTPUT_DIR}/vorkat-viewer.js"
          "${VORKAT_WEB_OUTPUT_DIR}/vorkat-viewer.wasm" "${VORKAT_WEB_TEST_OUTPUT_DIR}/"
  DEPENDS vorkat_viewer "$<TARGET_FILE:vorkat_viewer>"
  COMMENT "Copying the viewer beside the test page")
add_custom_target(vorkat_viewer_files ALL DEPENDS ${viewer_outputs}
                  "${VORKAT_WEB_TEST_OUTPUT_DIR}/vorkat-viewer.js"
                  "${VORKAT_WEB_TEST_OUTPUT_DIR}/vorkat-viewer.wasm")
