# Run by CPack after it has written the package: the members of the .deb's outer ar
# archive (debian-binary, control.tar.gz, data.tar.gz) get mode 0644, as dpkg-deb
# gives them. CPack takes their modes from the files it has just written, and so
# from the umask of whoever built the package.
#
# An ar member's header is 60 ASCII bytes: name 16, date 12, owner 6, group 6,
# mode 8 (octal), size 10, then a 2-byte end mark; the member's data follows,
# padded to an even length. Only the mode field is rewritten, in place.
set(pondlet_mode_field "${CPACK_TEMPORARY_DIRECTORY}/ar-member-mode")
file(WRITE "${pondlet_mode_field}" "100644  ")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" package_size)
  set(offset 8)  # after the "!<arch>\n" magic
  while(offset LESS package_size)
    file(READ "${package}" header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    math(EXPR mode_offset "${offset} + 40")
    execute_process(COMMAND dd "of=${package}" bs=1 "seek=${mode_offset}" conv=notrunc status=none
                    INPUT_FILE "${pondlet_mode_field}" COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR offset "${offset} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()
file(REMOVE "${pondlet_mode_field}")
