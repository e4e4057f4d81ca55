# Run by cpack after the Debian package is built (CPACK_POST_BUILD_SCRIPTS).
# CPack adds postinst and postrm scripts that call ldconfig for any shared
# object below /usr/lib, here the simulator library in /usr/lib/qzadm. That
# directory is not on the dynamic linker's path and nothing links against
# the library, so the package is rebuilt with the package's own maintainer
# scripts in their place (packaging/debian: the units enabled and started
# as dh_installsystemd would, stopped on removal).
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${package}" "${tree}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-deb -R ${package} failed")
  endif()
  file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
  foreach(script postinst prerm postrm)
    file(COPY "${CPACK_QZADM_MAINTAINER_SCRIPTS}/${script}" DESTINATION "${tree}/DEBIAN"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                          WORLD_READ WORLD_EXECUTE)
  endforeach()
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b "${tree}" "${package}"
                  OUTPUT_QUIET RESULT_VARIABLE failed)
  file(REMOVE_RECURSE "${tree}")
  if(failed)
    message(FATAL_ERROR "dpkg-deb -b ${package} failed")
  endif()
endforeach()
