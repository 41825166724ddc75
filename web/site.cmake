# Assembling the web site in PONDLET_SITE_DIR: the page, the pictures, the core
# module (built by pondlet_core) and the service worker that keeps them all.
set(pondlet_site_sources
  ${PROJECT_SOURCE_DIR}/web/manifest.webmanifest
  ${PROJECT_SOURCE_DIR}/assets/kaczka.png
  ${PROJECT_SOURCE_DIR}/assets/kaczka-192.png
  ${PROJECT_SOURCE_DIR}/assets/kaczka-512.png)

# The page, its style, its script and the core's glue are what a phone downloads
# before the game plays besides the core and the picture: the style and the script,
# bundled with the glue, are minified and written into the page itself
# (web/inline_page.py), for the browsers the core is built for. esbuild writes no
# eval (the page's policy forbids it) and gives the same bytes for the same input,
# which the worker's digests need. The Polish texts stay UTF-8 rather than \u escapes.
find_program(PONDLET_ESBUILD esbuild)
if(NOT PONDLET_ESBUILD)
  message(FATAL_ERROR "esbuild not found: the web site's style and scripts are minified with it (install Debian's package esbuild)")
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(NOT PONDLET_SITE_BROWSERS)
  message(FATAL_ERROR "PONDLET_SITE_BROWSERS is not set: src/web/CMakeLists.txt names the browsers the site is built for")
endif()

# Every piece is part of the game: a site without one is no site.
foreach(source IN LISTS pondlet_site_sources ITEMS ${PROJECT_SOURCE_DIR}/web/index.html
        ${PROJECT_SOURCE_DIR}/web/style.css ${PROJECT_SOURCE_DIR}/web/pondlet.mjs)
  if(NOT EXISTS ${source})
    message(FATAL_ERROR "${source} is missing: the web site cannot be built without it")
  endif()
endforeach()

file(MAKE_DIRECTORY ${PONDLET_SITE_DIR})
set(pondlet_site_copies "")
foreach(source IN LISTS pondlet_site_sources)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${PONDLET_SITE_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${PONDLET_SITE_DIR}/${name}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND pondlet_site_copies ${PONDLET_SITE_DIR}/${name})
endforeach()

set(minify ${PONDLET_ESBUILD} --minify --target=${PONDLET_SITE_BROWSERS} --charset=utf8 --log-level=warning)
# The page's script beside the glue that it imports, bundled with it.
set(page_dir ${CMAKE_BINARY_DIR}/page)
file(MAKE_DIRECTORY ${page_dir})
add_custom_command(OUTPUT ${page_dir}/pondlet.min.mjs
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/pondlet.mjs $<TARGET_FILE_DIR:pondlet_core>/pondlet.mjs
  COMMAND ${minify} $<TARGET_FILE_DIR:pondlet_core>/pondlet.mjs --bundle --format=esm --outfile=${page_dir}/pondlet.min.mjs
  DEPENDS ${PROJECT_SOURCE_DIR}/web/pondlet.mjs pondlet_core
  VERBATIM)
add_custom_command(OUTPUT ${page_dir}/style.min.css
  COMMAND ${minify} ${PROJECT_SOURCE_DIR}/web/style.css --outfile=${page_dir}/style.min.css
  DEPENDS ${PROJECT_SOURCE_DIR}/web/style.css
  VERBATIM)
add_custom_command(OUTPUT ${PONDLET_SITE_DIR}/index.html
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/web/inline_page.py ${PROJECT_SOURCE_DIR}/web/index.html
          ${page_dir}/style.min.css ${page_dir}/pondlet.min.mjs ${PONDLET_SITE_DIR}/index.html
  DEPENDS ${PROJECT_SOURCE_DIR}/web/index.html ${PROJECT_SOURCE_DIR}/web/inline_page.py
          ${page_dir}/style.min.css ${page_dir}/pondlet.min.mjs
  VERBATIM)

# The core's module as emscripten linked it.
add_custom_command(OUTPUT ${PONDLET_SITE_DIR}/pondlet-core.wasm
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE_DIR:pondlet_core>/pondlet-core.wasm ${PONDLET_SITE_DIR}/pondlet-core.wasm
  DEPENDS pondlet_core
  VERBATIM)
list(APPEND pondlet_site_copies ${PONDLET_SITE_DIR}/index.html ${PONDLET_SITE_DIR}/pondlet-core.wasm)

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
