# Runs inside CPack after the install rules have filled the staging directory: adds the
# package's copyright and changelog, compresses the manual page and strips the compiler's
# notes from the binary, as Debian's own package tools do.
# gzip -n leaves out the name and time, so that the same sources give the same package.
file(GLOB_RECURSE staged_pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/${CPACK_KORVINA_MANDIR}/man1/*.1")
if(NOT staged_pages)
  message(FATAL_ERROR "no manual page in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(page IN LISTS staged_pages)
  execute_process(COMMAND gzip -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "/${CPACK_KORVINA_MANDIR}/man1/[^/]*$" "" root "${page}")
  set(doc "${root}/${CPACK_KORVINA_DOCDIR}")
  file(COPY "${CPACK_KORVINA_PACKAGE_DIR}/copyright" DESTINATION "${doc}"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(COPY_FILE "${CPACK_KORVINA_PACKAGE_DIR}/changelog" "${doc}/changelog")
  execute_process(COMMAND gzip -9nf "${doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND "${CPACK_KORVINA_STRIP}" --remove-section=.comment
    --remove-section=.note "${root}/${CPACK_KORVINA_BINDIR}/korvina" COMMAND_ERROR_IS_FATAL ANY)
  file(CHMOD "${doc}/changelog.gz" "${page}.gz"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
