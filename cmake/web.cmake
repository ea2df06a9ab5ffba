# The WebAssembly build and the static site around it (the `web` preset).
#
# The engine is the same library as the program's; src/wasm_main.cc gives
# JavaScript a run(argv) entry.  The module is one JavaScript file with the
# wasm inlined, and the page inlines that file together with its own script,
# worker and style, so build-web/site/index.html works from any static host
# and when opened from disk (file://), where nothing can be fetched: the
# worker is started from a Blob of its inlined source.

# The model ends a run by throwing; there are no threads to start here, so
# the one-thread path of the model runs.
target_compile_options(zorim_lib PUBLIC -fexceptions)
target_link_options(zorim_lib INTERFACE -fexceptions)
# What this emscripten's libc++ lacks and the model uses (see the header).
target_compile_options(zorim_lib PRIVATE
  "SHELL:-include ${CMAKE_CURRENT_SOURCE_DIR}/web/compat/atomic_ref.h")

add_executable(zorim_wasm src/wasm_main.cc)
target_link_libraries(zorim_wasm PRIVATE zorim_lib)
set(zorim_wasm_exports
    _zorim_call _zorim_model_data _zorim_model_size _zorim_design_data _zorim_design_size _zorim_out_data _zorim_out_size _zorim_err_data _zorim_err_size
    _zorim_load_flags _zorim_load_options _zorim_load_file _zorim_text_data _zorim_text_size _malloc _free)
list(JOIN zorim_wasm_exports "," zorim_wasm_exports)
target_link_options(zorim_wasm PRIVATE
  -sMODULARIZE=1 -sEXPORT_NAME=createZorim -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1
  -sENVIRONMENT=web,worker,node -sEXIT_RUNTIME=0
  "-sEXPORTED_FUNCTIONS=${zorim_wasm_exports}"
  "-sEXPORTED_RUNTIME_METHODS=UTF8ToString,stringToUTF8,lengthBytesUTF8")
set_target_properties(zorim_wasm PROPERTIES OUTPUT_NAME zorim_engine SUFFIX ".js")
# The command-line front end has no use in a browser.
set_target_properties(zorim PROPERTIES EXCLUDE_FROM_ALL TRUE)

set(zorim_site_parts
    ${CMAKE_CURRENT_SOURCE_DIR}/web/index.html ${CMAKE_CURRENT_SOURCE_DIR}/web/page.js
    ${CMAKE_CURRENT_SOURCE_DIR}/web/worker.js ${CMAKE_CURRENT_SOURCE_DIR}/web/engine.js
    ${CMAKE_CURRENT_SOURCE_DIR}/web/cmdline.js ${CMAKE_CURRENT_SOURCE_DIR}/web/units.js
    ${CMAKE_CURRENT_SOURCE_DIR}/web/chart.js ${CMAKE_CURRENT_SOURCE_DIR}/web/drawing.js
    ${CMAKE_CURRENT_SOURCE_DIR}/web/exports.js
    ${CMAKE_CURRENT_SOURCE_DIR}/web/style.css)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/site/index.html
  COMMAND ${CMAKE_COMMAND} -DWEB_DIR=${CMAKE_CURRENT_SOURCE_DIR}/web
          -DMODULE_JS=$<TARGET_FILE:zorim_wasm> -DOUT=${CMAKE_BINARY_DIR}/site/index.html
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/web_site.cmake
  DEPENDS zorim_wasm ${zorim_site_parts} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/web_site.cmake
  COMMENT "Assembling site/index.html")
# The manual: the chapters under docs/, from the list on its first page, as
# one page of the site, opened from the page's help.
find_program(ZORIM_NODE NAMES node nodejs REQUIRED)
file(GLOB zorim_manual_chapters CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/docs/*.md)
file(GLOB zorim_manual_pictures CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/docs/img/*.png)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/site/manual.html
  COMMAND ${ZORIM_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/web/manual.js ${CMAKE_CURRENT_SOURCE_DIR}/docs/manual.md
          ${CMAKE_BINARY_DIR}/site/manual.html
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/manual.js ${zorim_manual_chapters} ${zorim_manual_pictures}
  COMMENT "Rendering site/manual.html")
add_custom_target(site ALL DEPENDS ${CMAKE_BINARY_DIR}/site/index.html ${CMAKE_BINARY_DIR}/site/manual.html)
