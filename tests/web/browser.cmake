# The page in a real headless Chromium (browser.test.mjs), against the built site
# served by scripts/serve-web.py as ./run.sh --web serves it. Needs the npm packages
# of package.json (npm ci; they never download a browser) and Debian's chromium.
find_program(PONDLET_NODE NAMES node nodejs REQUIRED)
add_test(NAME web_page
  COMMAND ${PONDLET_NODE} --test --test-reporter=tap ${CMAKE_CURRENT_SOURCE_DIR}/browser.test.mjs)
set_tests_properties(web_page PROPERTIES
  ENVIRONMENT "PONDLET_SITE_DIR=${PONDLET_SITE_DIR};PONDLET_SERVER=${PROJECT_SOURCE_DIR}/scripts/serve-web.py"
  TIMEOUT 240)
