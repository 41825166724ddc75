# Copies a page's style sheet or script without its comments and indentation, which
# the player would download for nothing. Run as a script:
#   cmake -DIN=<file> -DOUT=<file> -P strip_comments.cmake
# A .css file loses every /* … */; any other file (JavaScript) every line that holds
# only a // comment. Line breaks stay where they were, so no statement changes.
if(NOT EXISTS "${IN}" OR NOT OUT)
  message(FATAL_ERROR "strip_comments.cmake: give IN (an existing file) and OUT")
endif()
file(READ "${IN}" text)
if(IN MATCHES "\\.css$")
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
endif()
string(REGEX REPLACE "\n[ \t]+" "\n" text "\n${text}")
if(NOT IN MATCHES "\\.css$")
  string(REGEX REPLACE "\n//[^\n]*" "" text "${text}")
endif()
string(REGEX REPLACE "[ \t]+\n" "\n" text "${text}")
string(REGEX REPLACE "\n\n+" "\n" text "${text}")
string(REGEX REPLACE "^\n" "" text "${text}")
file(WRITE "${OUT}.new" "${text}")
file(RENAME "${OUT}.new" "${OUT}")
