# Assembles the single-file page: web/index.html with its placeholders
# replaced by the style, the page script (with the command-line helpers) and
# the worker's source (engine module, run helpers, command-line helpers,
# worker script).  Run with cmake -P.
file(READ ${WEB_DIR}/index.html page)
file(READ ${WEB_DIR}/style.css style)
file(READ ${WEB_DIR}/page.js page_js)
file(READ ${WEB_DIR}/engine.js engine_js)
file(READ ${WEB_DIR}/cmdline.js cmdline_js)
file(READ ${WEB_DIR}/worker.js worker_js)
file(READ ${MODULE_JS} module_js)
set(worker_src "${module_js}\n${engine_js}\n${cmdline_js}\n${worker_js}")
set(page_js "${cmdline_js}\n${page_js}")
# An inlined script ends at the first "</script", and "<!--" in one changes
# how the rest is read; none of ours may hold either.
foreach(part worker_src page_js)
  foreach(marker "</script" "<!--")
    string(FIND "${${part}}" "${marker}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${part} holds ${marker} and cannot be inlined")
    endif()
  endforeach()
endforeach()
string(REPLACE "/*STYLE*/" "${style}" page "${page}")
string(REPLACE "/*WORKER*/" "${worker_src}" page "${page}")
string(REPLACE "/*PAGE*/" "${page_js}" page "${page}")
file(WRITE ${OUT} "${page}")
