# Run by CPack between staging the package's files and packing them: every
# directory gets Debian's mode 0755 whatever the umask of whoever built the
# package (install() asks for that mode, but mkdir lets the umask take from it).
file(GLOB_RECURSE pondlet_staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(path IN LISTS pondlet_staged)
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    file(CHMOD "${path}" PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
