# Compiler and linker hardening, and builds that do not depend on where they ran.
#
# Every build is a position-independent executable with a stack protector, an
# immediately bound and then read-only relocation table and, on x86-64, control-flow
# protection: what Debian asks of its packages. Fortified library calls need the
# optimiser, so only optimised builds get them; in the sanitizer's Debug build glibc
# would warn about every file instead.
#
# A package build hands in its flags the Debian way (dpkg-buildflags exports
# CPPFLAGS, CXXFLAGS and LDFLAGS). CMake itself reads CXXFLAGS and LDFLAGS at the
# first configure; CPPFLAGS it ignores, so it is kept here the same way. Their
# settings come before the ones below, which only add what they leave out.
include(CheckCXXSourceCompiles)
include(CheckPIESupported)

if(DEFINED ENV{CPPFLAGS} AND NOT DEFINED CACHE{PONDLET_CPPFLAGS})
  set(PONDLET_CPPFLAGS "$ENV{CPPFLAGS}" CACHE STRING "Preprocessor flags (CPPFLAGS at the first configure)")
endif()
if(PONDLET_CPPFLAGS)
  separate_arguments(pondlet_cppflags UNIX_COMMAND "${PONDLET_CPPFLAGS}")
  add_compile_options(${pondlet_cppflags})
endif()

# Qt asks for -fPIC on everything that includes it; PIC objects make a PIE all the same.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
check_pie_supported()

add_compile_options(-fstack-protector-strong)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  add_compile_options(-fcf-protection)
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)

set(pondlet_optimised "$<NOT:$<CONFIG:Debug>>")

# Level 3 also checks sizes only known at run time; glibc quietly falls back to 2
# with compilers that cannot, so ask the headers which level they took.
if(NOT "${CMAKE_CXX_FLAGS} ${PONDLET_CPPFLAGS}" MATCHES "_FORTIFY_SOURCE")
  set(CMAKE_REQUIRED_FLAGS "-O2 -D_FORTIFY_SOURCE=3")
  check_cxx_source_compiles([[
    #include <cstdio>
    #if !defined(__USE_FORTIFY_LEVEL) || __USE_FORTIFY_LEVEL < 3
    #error "no level 3"
    #endif
    int main() { return 0; }]] PONDLET_HAS_FORTIFY_3)
  unset(CMAKE_REQUIRED_FLAGS)
  if(PONDLET_HAS_FORTIFY_3)
    set(pondlet_fortify 3)
  else()
    set(pondlet_fortify 2)
  endif()
  add_compile_options("$<${pondlet_optimised}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${pondlet_fortify}>")
endif()

# The checkout's and the build directory's paths stay out of the program (debug
# information and with it the build ID, assertion texts), so two checkouts in
# different places build the same bytes. The build directory is named last: where
# it lies inside the source directory, its longer prefix must win.
add_compile_options(
  "$<${pondlet_optimised}:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.;-ffile-prefix-map=${PROJECT_BINARY_DIR}=build>")
