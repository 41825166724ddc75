# Writes the site's service worker: its cache is named by a hash of every other
# file of the site, and it lists them all. Run as a script:
#   cmake -DSITE_DIR=<site> -DTEMPLATE=<sw.js template> -P stamp_service_worker.cmake
if(NOT IS_DIRECTORY "${SITE_DIR}" OR NOT EXISTS "${TEMPLATE}")
  message(FATAL_ERROR "stamp_service_worker.cmake: give SITE_DIR (a directory) and TEMPLATE (the sw.js template)")
endif()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${SITE_DIR}" "${SITE_DIR}/*")
list(REMOVE_ITEM files sw.js)
list(SORT files)

# The page is also fetched under the site's own address, "./".
set(listed "'./'")
set(digests "")
foreach(file IN LISTS files)
  file(SHA256 "${SITE_DIR}/${file}" digest)
  string(APPEND digests "${file} ${digest}\n")
  string(APPEND listed ", '${file}'")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING "${version}" 0 16 version)

file(READ "${TEMPLATE}" worker)
string(REPLACE "@PONDLET_SITE_VERSION@" "${version}" worker "${worker}")
string(REPLACE "@PONDLET_SITE_FILES@" "${listed}" worker "${worker}")
file(WRITE "${SITE_DIR}/sw.js.new" "${worker}")
file(RENAME "${SITE_DIR}/sw.js.new" "${SITE_DIR}/sw.js")
