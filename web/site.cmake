# Assembling the web site in PONDLET_SITE_DIR: the page, the pictures, the core
# module (built by pondlet_core) and the service worker that keeps them all.
set(pondlet_site_sources
  ${PROJECT_SOURCE_DIR}/web/index.html
  ${PROJECT_SOURCE_DIR}/web/style.css
  ${PROJECT_SOURCE_DIR}/web/pondlet.mjs
  ${PROJECT_SOURCE_DIR}/web/manifest.webmanifest
  ${PROJECT_SOURCE_DIR}/assets/kaczka.png
  ${PROJECT_SOURCE_DIR}/assets/kaczka-192.png
  ${PROJECT_SOURCE_DIR}/assets/kaczka-512.png)

# The style, the page's script and the core's glue are what a phone downloads before
# the game plays: they go into the site minified, for the browsers the core is built
# for. esbuild writes no eval (the page's policy forbids it), keeps each module's
# exports and gives the same bytes for the same input, which the worker's digests
# need. The Polish texts stay UTF-8 rather than \u escapes.
find_program(PONDLET_ESBUILD esbuild)
if(NOT PONDLET_ESBUILD)
  message(FATAL_ERROR "esbuild not found: the web site's style and scripts are minified with it (install Debian's package esbuild)")
endif()
if(NOT PONDLET_SITE_BROWSERS)
  message(FATAL_ERROR "PONDLET_SITE_BROWSERS is not set: src/web/CMakeLists.txt names the browsers the site is built for")
endif()

# pondlet_minified(SOURCE OUTPUT [DEPENDS...]): OUTPUT is SOURCE minified.
function(pondlet_minified source output)
  if(source MATCHES "\\.css$")
    set(format "")
  else()
    set(format --format=esm)
  endif()
  add_custom_command(OUTPUT ${output}
    COMMAND ${PONDLET_ESBUILD} ${source} --minify ${format} --target=${PONDLET_SITE_BROWSERS}
            --charset=utf8 --log-level=warning --outfile=${output}
    DEPENDS ${source} ${ARGN}
    VERBATIM)
endfunction()

file(MAKE_DIRECTORY ${PONDLET_SITE_DIR})
set(pondlet_site_copies "")
foreach(source IN LISTS pondlet_site_sources)
  # Every piece is part of the game: a site without one is no site.
  if(NOT EXISTS ${source})
    message(FATAL_ERROR "${source} is missing: the web site cannot be built without it")
  endif()
  get_filename_component(name ${source} NAME)
  if(name MATCHES "\\.(css|mjs)$")
    pondlet_minified(${source} ${PONDLET_SITE_DIR}/${name})
  else()
    add_custom_command(OUTPUT ${PONDLET_SITE_DIR}/${name}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${PONDLET_SITE_DIR}/${name}
      DEPENDS ${source}
      VERBATIM)
  endif()
  list(APPEND pondlet_site_copies ${PONDLET_SITE_DIR}/${name})
endforeach()

# The core: its module as emscripten linked it, beside its glue.
pondlet_minified($<TARGET_FILE:pondlet_core> ${PONDLET_SITE_DIR}/pondlet-core.js pondlet_core)
add_custom_command(OUTPUT ${PONDLET_SITE_DIR}/pondlet-core.wasm
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE_DIR:pondlet_core>/pondlet-core.wasm ${PONDLET_SITE_DIR}/pondlet-core.wasm
  DEPENDS pondlet_core
  VERBATIM)
list(APPEND pondlet_site_copies ${PONDLET_SITE_DIR}/pondlet-core.js ${PONDLET_SITE_DIR}/pondlet-core.wasm)

# The worker's cache is named by the content of every other file, so it is written
# again whenever any of them, the core included, changes. The worker itself is
# fetched once the game plays, and stays as written.
add_custom_command(OUTPUT ${PONDLET_SITE_DIR}/sw.js
  COMMAND ${CMAKE_COMMAND} -DSITE_DIR=${PONDLET_SITE_DIR} -DTEMPLATE=${PROJECT_SOURCE_DIR}/web/sw.js
          -P ${PROJECT_SOURCE_DIR}/web/stamp_service_worker.cmake
  DEPENDS ${pondlet_site_copies} ${PROJECT_SOURCE_DIR}/web/sw.js
          ${PROJECT_SOURCE_DIR}/web/stamp_service_worker.cmake
  VERBATIM)

add_custom_target(pondlet_site ALL DEPENDS ${PONDLET_SITE_DIR}/sw.js)
