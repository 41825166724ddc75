# fmt and fast_float, the header-only libraries that write and read the rules' numbers.
#
# Both come from the system's /usr/include. em++ must not see the rest of that
# directory (the system's C library headers would shadow its own), so each build
# gets a directory of its own holding links to just these two.
set(pondlet_number_headers ${CMAKE_BINARY_DIR}/number-headers)
foreach(header fmt/format.h fast_float/fast_float.h)
  string(MAKE_C_IDENTIFIER "pondlet_${header}" var)
  find_path(${var} ${header} PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
  if(NOT ${var})
    message(FATAL_ERROR "${header} not found: install libfmt-dev and libfast-float-dev")
  endif()
  get_filename_component(dir ${header} DIRECTORY)
  file(MAKE_DIRECTORY ${pondlet_number_headers})
  file(CREATE_LINK ${${var}}/${dir} ${pondlet_number_headers}/${dir} SYMBOLIC)
endforeach()
