# The Debian package, made by CPack from the install rules: `cpack -G DEB` in a build
# directory gives korvina_VERSION_ARCH.deb. The files that only a package carries (the
# copyright, the changelog, the compressed manual page, a binary without the sections that
# only the build needed) are put in place by
# deb_finish.cmake once CPack has installed the files into its staging directory.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvina)
set(CPACK_PACKAGE_VENDOR "The korvina developers")
set(CPACK_PACKAGE_CONTACT "The korvina developers <korvina@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "build a BBS file area with FILES.BBS and ARJ archives")
set(CPACK_PACKAGE_DESCRIPTION
"korvina builds one file area of a bulletin-board system from a directory
tree. For each subdirectory of a source directory it packs the
subdirectory's files into one ARJ archive in the area directory and, once
the archive is there, appends an entry for it to the area's listing
FILES.BBS, with the subdirectory's FILE_ID.DIZ as the description.

It was designed as an MS-DOS program and behaves like one: DOS names and
aliases, DOS exit codes, and the packing commands run by its own command
interpreter. The listing's bytes (code page 437) and the packing commands
are the DOS program's, except for the departures its manual lists.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_DEPENDS arj)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(KORVINA_PACKAGE_DIR "${PROJECT_BINARY_DIR}/packaging")
configure_file("${CMAKE_CURRENT_LIST_DIR}/changelog.in" "${KORVINA_PACKAGE_DIR}/changelog" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/copyright" "${KORVINA_PACKAGE_DIR}/copyright" COPYONLY)
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/deb_finish.cmake")
# Handed on to deb_finish.cmake through the generated CPack configuration.
set(CPACK_KORVINA_PACKAGE_DIR "${KORVINA_PACKAGE_DIR}")
set(CPACK_KORVINA_DOCDIR "${CMAKE_INSTALL_DOCDIR}")
set(CPACK_KORVINA_MANDIR "${CMAKE_INSTALL_MANDIR}")
set(CPACK_KORVINA_BINDIR "${CMAKE_INSTALL_BINDIR}")
set(CPACK_KORVINA_STRIP "${CMAKE_STRIP}")

include(CPack)
