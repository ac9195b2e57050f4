# Run by CPack once the packages are made (CPACK_POST_BUILD_SCRIPTS): CPack 3.25 writes the -dbgsym
# package's md5sums with the paths of its staging folder, and leaves the package without a
# documentation folder. The .ddeb is rebuilt with each path relative to the root, as dpkg reads them,
# and /usr/share/doc/PACKAGE-dbgsym a link to the documentation of the package it depends on, as
# Debian's own -dbgsym packages have.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.ddeb$")
    continue()
  endif()
  set(tree ${package}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb -R ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  file(STRINGS ${tree}/DEBIAN/md5sums lines)
  list(TRANSFORM lines REPLACE "^([0-9a-f]+  ).*/(usr/lib/debug/.*)$" "\\1\\2")
  list(JOIN lines "\n" lines)
  file(WRITE ${tree}/DEBIAN/md5sums "${lines}\n")
  file(MAKE_DIRECTORY ${tree}/usr/share/doc)
  file(CREATE_LINK ${CPACK_PACKAGE_NAME} ${tree}/usr/share/doc/${CPACK_PACKAGE_NAME}-dbgsym SYMBOLIC)
  # gzip, as CPack compresses its packages: xz would take the longest of the whole packaging
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip --build ${tree} ${package}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
