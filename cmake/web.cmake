# The browser build (scripts/web): the program with the web backend, as vorkat.js and
# vorkat.wasm beside the page index.html in VORKAT_WEB_OUTPUT_DIR.
set(VORKAT_WEB_OUTPUT_DIR "${CMAKE_BINARY_DIR}/site" CACHE PATH "Where the page is written")
set(web_dir "${CMAKE_SOURCE_DIR}/src/backends/web")

file(GLOB VORKAT_WEB_SOURCES CONFIGURE_DEPENDS "${web_dir}/*.cpp")

add_executable(vorkat src/app/main.cpp ${VORKAT_WEB_SOURCES})
target_compile_definitions(vorkat PRIVATE ${VORKAT_PROGRAM_DEFINITIONS})
target_link_libraries(vorkat PRIVATE vorkat_core)
set_target_properties(vorkat PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY
                                                    "${VORKAT_WEB_OUTPUT_DIR}")

# Functions of the page that sleep: the program's stack is unwound while they wait.
set(web_async_imports
    "vorkat_web_sleep,vorkat_web_begin_file_update,vorkat_web_end_file_update")
target_link_options(vorkat PRIVATE
  "SHELL:--js-library ${web_dir}/vorkat_library.js"
  "SHELL:--js-library ${web_dir}/vorkat_gamepad.js"
  -lidbfs.js
  -sASYNCIFY
  "-sASYNCIFY_IMPORTS=[${web_async_imports}]"
  -sASYNCIFY_STACK_SIZE=65536
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=33554432
  "-sEXPORTED_RUNTIME_METHODS=[]")
set_property(TARGET vorkat APPEND PROPERTY LINK_DEPENDS
             "${web_dir}/vorkat_library.js" "${web_dir}/vorkat_gamepad.js")

# The page beside them, copied again whenever it changes.
add_custom_command(OUTPUT "${VORKAT_WEB_OUTPUT_DIR}/index.html"
  COMMAND "${CMAKE_COMMAND}" -E copy "${web_dir}/index.html" "${VORKAT_WEB_OUTPUT_DIR}/index.html"
  DEPENDS "${web_dir}/index.html"
  COMMENT "Copying the page")
add_custom_target(vorkat_page ALL DEPENDS "${VORKAT_WEB_OUTPUT_DIR}/index.html")
