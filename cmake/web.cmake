# The browser build (scripts/web): the program with the web backend, as vorkat.js and
# vorkat.wasm beside the page index.html in VORKAT_WEB_OUTPUT_DIR; and the same page with the
# browser tests' hooks (web_test_hooks.cpp) in VORKAT_WEB_TEST_OUTPUT_DIR. The shipped page has
# no hooks.
set(VORKAT_WEB_OUTPUT_DIR "${CMAKE_BINARY_DIR}/site" CACHE PATH "Where the page is written")
set(VORKAT_WEB_TEST_OUTPUT_DIR "${CMAKE_BINARY_DIR}/site-test" CACHE PATH
    "Where the page with the browser tests' hooks is written")
set(web_dir "${CMAKE_SOURCE_DIR}/src/backends/web")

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
    "SHELL:--js-library ${web_dir}/share_library.js"
    -lidbfs.js
    -sASYNCIFY
    "-sASYNCIFY_IMPORTS=[${web_async_imports}]"
    -sASYNCIFY_STACK_SIZE=65536
    -sENVIRONMENT=web
    -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=33554432
    "-sEXPORTED_RUNTIME_METHODS=[]")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${web_dir}/vorkat_library.js"
                                                             "${web_dir}/share_library.js")

  # The page beside them, copied again whenever it changes.
  add_custom_command(OUTPUT "${output_dir}/index.html"
    COMMAND "${CMAKE_COMMAND}" -E copy "${web_dir}/index.html" "${output_dir}/index.html"
    DEPENDS "${web_dir}/index.html"
    COMMENT "Copying the page for ${target}")
  # The shared table's control, a script of its own beside the page.
  add_custom_command(OUTPUT "${output_dir}/share.js"
    COMMAND "${CMAKE_COMMAND}" -E copy "${web_dir}/share.js" "${output_dir}/share.js"
    DEPENDS "${web_dir}/share.js"
    COMMENT "Copying the share control for ${target}")
  add_custom_target(${target}_page ALL DEPENDS "${output_dir}/index.html" "${output_dir}/share.js")
endfunction()

vorkat_web_page(vorkat "${VORKAT_WEB_OUTPUT_DIR}")
vorkat_web_page(vorkat_test_page "${VORKAT_WEB_TEST_OUTPUT_DIR}" "${web_dir}/web_test_hooks.cpp")
