# Assembling the web site in PONDLET_SITE_DIR: the page, the pictures, the core
# module (built there by pondlet_core) and the service worker that keeps them all.
set(pondlet_site_sources
  ${PROJECT_SOURCE_DIR}/web/index.html
  ${PROJECT_SOURCE_DIR}/web/style.css
  ${PROJECT_SOURCE_DIR}/web/pondlet.mjs
  ${PROJECT_SOURCE_DIR}/web/manifest.webmanifest
  ${PROJECT_SOURCE_DIR}/assets/kaczka.png
  ${PROJECT_SOURCE_DIR}/assets/kaczka-192.png
  ${PROJECT_SOURCE_DIR}/assets/kaczka-512.png)

set(pondlet_site_copies "")
foreach(source IN LISTS pondlet_site_sources)
  # Every piece is part of the game: a site without one is no site.
  if(NOT EXISTS ${source})
    message(FATAL_ERROR "${source} is missing: the web site cannot be built without it")
  endif()
  get_filename_component(name ${source} NAME)
  if(name MATCHES "\\.(css|mjs)$")
    # The style and the script on the critical path, without their comments.
    add_custom_command(OUTPUT ${PONDLET_SITE_DIR}/${name}
      COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${PONDLET_SITE_DIR}/${name}
              -P ${PROJECT_SOURCE_DIR}/web/strip_comments.cmake
      DEPENDS ${source} ${PROJECT_SOURCE_DIR}/web/strip_comments.cmake
      VERBATIM)
  else()
    add_custom_command(OUTPUT ${PONDLET_SITE_DIR}/${name}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${PONDLET_SITE_DIR}/${name}
      DEPENDS ${source}
      VERBATIM)
  endif()
  list(APPEND pondlet_site_copies ${PONDLET_SITE_DIR}/${name})
endforeach()

# The worker's cache is named by the content of every other file, so it is written
# again whenever any of them, the core included, changes.
add_custom_command(OUTPUT ${PONDLET_SITE_DIR}/sw.js
  COMMAND ${CMAKE_COMMAND} -DSITE_DIR=${PONDLET_SITE_DIR} -DTEMPLATE=${PROJECT_SOURCE_DIR}/web/sw.js
          -P ${PROJECT_SOURCE_DIR}/web/stamp_service_worker.cmake
  DEPENDS ${pondlet_site_copies} ${PROJECT_SOURCE_DIR}/web/sw.js
          ${PROJECT_SOURCE_DIR}/web/stamp_service_worker.cmake pondlet_core
  VERBATIM)

add_custom_target(pondlet_site ALL DEPENDS ${PONDLET_SITE_DIR}/sw.js)
