# Writes the site's service worker: its cache is named by a hash of every other
# file of the site, and it lists them all with the SHA-256 of each, which the
# worker checks before it keeps any. Run as a script:
#   cmake -DSITE_DIR=<site> -DTEMPLATE=<sw.js template> -P stamp_service_worker.cmake
if(NOT IS_DIRECTORY "${SITE_DIR}" OR NOT EXISTS "${TEMPLATE}")
  message(FATAL_ERROR "stamp_service_worker.cmake: give SITE_DIR (a directory) and TEMPLATE (the sw.js template)")
endif()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${SITE_DIR}" "${SITE_DIR}/*")
list(REMOVE_ITEM files sw.js)
list(SORT files)

if(NOT EXISTS "${SITE_DIR}/index.html")
  message(FATAL_ERROR "stamp_service_worker.cmake: ${SITE_DIR} has no index.html")
endif()

# The page is also fetched under the site's own address, "./".
file(SHA256 "${SITE_DIR}/index.html" digest)
set(listed "['./', '${digest}']")
set(digests "")
foreach(file IN LISTS files)
  if(file MATCHES "['\\\n]")
    message(FATAL_ERROR "stamp_service_worker.cmake: ${SITE_DIR}/${file}: a quote, backslash or line break in a file name")
  endif()
  file(SHA256 "${SITE_DIR}/${file}" digest)
  string(APPEND digests "${file} ${digest}\n")
  string(APPEND listed ", ['${file}', '${digest}']")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING "${version}" 0 16 version)

file(READ "${TEMPLATE}" worker)
string(REPLACE "@PONDLET_SITE_VERSION@" "${version}" worker "${worker}")
string(REPLACE "@PONDLET_SITE_FILES@" "${listed}" worker "${worker}")
file(WRITE "${SITE_DIR}/sw.js.new" "${worker}")
file(RENAME "${SITE_DIR}/sw.js.new" "${SITE_DIR}/sw.js")
