# Assembles the single-file page: web/index.html with its placeholders
# replaced by the style (uPlot's and the page's), the page script (the
# command-line helpers, units, uPlot, the chart, the drawing, the exports,
# the page) and the worker's source (engine module, run helpers,
# command-line helpers, worker script).  uPlot comes from web/node_modules, as the lockfile pins
# it: `cd web && npm ci` first.  Run with cmake -P.
set(uplot ${WEB_DIR}/node_modules/uplot/dist)
if(NOT EXISTS ${uplot}/uPlot.iife.min.js)
  message(FATAL_ERROR "${uplot}/uPlot.iife.min.js is missing: run `npm ci` in ${WEB_DIR} first")
endif()
file(READ ${WEB_DIR}/index.html page)
file(READ ${uplot}/uPlot.min.css uplot_css)
file(READ ${WEB_DIR}/style.css style)
file(READ ${uplot}/uPlot.iife.min.js uplot_js)
set(page_js "")
foreach(part cmdline units chart drawing exports page)
  file(READ ${WEB_DIR}/${part}.js text)
  string(APPEND page_js "${text}\n")
  if(part STREQUAL "units")
    string(APPEND page_js "${uplot_js}\n")
  endif()
endforeach()
file(READ ${WEB_DIR}/engine.js engine_js)
file(READ ${WEB_DIR}/cmdline.js cmdline_js)
file(READ ${WEB_DIR}/worker.js worker_js)
file(READ ${MODULE_JS} module_js)
set(worker_src "${module_js}\n${engine_js}\n${cmdline_js}\n${worker_js}")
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
string(REPLACE "/*STYLE*/" "${uplot_css}\n${style}" page "${page}")
string(REPLACE "/*WORKER*/" "${worker_src}" page "${page}")
string(REPLACE "/*PAGE*/" "${page_js}" page "${page}")
file(WRITE ${OUT} "${page}")
