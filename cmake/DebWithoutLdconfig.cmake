# Run by cpack after the Debian package is built (CPACK_POST_BUILD_SCRIPTS).
# CPack adds postinst and postrm scripts that call ldconfig for any shared
# object below /usr/lib, here the simulator library in /usr/lib/qzadm. That
# directory is not on the dynamic linker's path and nothing links against
# the library, so the package is rebuilt without those two scripts.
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
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b "${tree}" "${package}"
                  OUTPUT_QUIET RESULT_VARIABLE failed)
  file(REMOVE_RECURSE "${tree}")
  if(failed)
    message(FATAL_ERROR "dpkg-deb -b ${package} failed")
  endif()
endforeach()
