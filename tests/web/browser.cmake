# The page in a real browser (browser.test.mjs), once in each of Debian's three
# engines, against the built site served by scripts/serve-web.py as ./run.sh --web
# serves it: Chromium over the DevTools protocol, Firefox ESR over WebDriver BiDi
# (both through puppeteer-core), WebKitGTK's MiniBrowser over WebKitWebDriver on an
# Xvfb of its own. Needs the npm packages of package.json (npm ci; they never
# download a browser).
foreach(engine chromium firefox webkit)
  add_test(NAME web_page_${engine}
    COMMAND ${PONDLET_NODE} --test --test-reporter=tap ${CMAKE_CURRENT_SOURCE_DIR}/browser.test.mjs)
  # One browser and its renderer at a time is about a core's work; the suites share
  # nothing (each its own servers on free ports, its own profile, WebKit its own X
  # server), so two run side by side under ctest -j2, the longest started first.
  set_tests_properties(web_page_${engine} PROPERTIES
    ENVIRONMENT "PONDLET_BROWSER=${engine};PONDLET_SITE_DIR=${PONDLET_SITE_DIR};PONDLET_SERVER=${PROJECT_SOURCE_DIR}/scripts/serve-web.py;PUPPETEER_SKIP_DOWNLOAD=1"
    PROCESSORS 1
    TIMEOUT 240)
endforeach()
# WebKit's presses come one X event at a time and take longest: it starts first, and
# on a machine kept busy (a load of 16 on 2 cores) it took over three times its usual
# 100 s.
set_tests_properties(web_page_webkit PROPERTIES COST 100 TIMEOUT 480)
set_tests_properties(web_page_chromium web_page_firefox PROPERTIES COST 60)
