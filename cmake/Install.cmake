# Installation and the Debian package.
#
#   cmake --install build --prefix /usr/local
#   (cd build && cpack -G DEB)
#
# Installs qzadm, the qzsim command (when the build has it), the simulator
# as a loadable library, the man pages, the bash completion, the follow
# service unit (when the source tree has it) and the scenario presets.
include(GNUInstallDirs)

set(QZADM_PACKAGE_VERSION "0.1.0" CACHE STRING "Version of the installed package")

install(TARGETS qzadm RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The qzsim command: an executable target named qzsim (or qzsim_tool). While
# qzsim still names the simulator's static library, nothing is installed.
foreach(candidate qzsim qzsim_tool)
  if(TARGET ${candidate})
    get_target_property(candidate_type ${candidate} TYPE)
    if(candidate_type STREQUAL "EXECUTABLE")
      install(TARGETS ${candidate} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
  endif()
endforeach()

# The simulator as a library for QZADM_LIBRARY. qzadm loads it by path with
# dlopen and nothing links against it, so it lives in the package's own
# library directory rather than on the linker's search path.
install(TARGETS qz_vbdll LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/qzadm)

# qzfw-image writes firmware images for the simulated controller.
install(TARGETS qzfw-image RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Man pages and the package's documents are installed compressed, as Debian
# wants them: gzip -n runs at install time, so no build target is needed.
set(QZADM_GZIP_DIR ${CMAKE_BINARY_DIR}/gzipped)
function(qzadm_install_gzipped source name destination)
  install(CODE "file(MAKE_DIRECTORY \"${QZADM_GZIP_DIR}\")
    execute_process(COMMAND gzip -9nc \"${source}\" OUTPUT_FILE \"${QZADM_GZIP_DIR}/${name}.gz\"
                    RESULT_VARIABLE gzip_result)
    if(NOT gzip_result EQUAL 0)
      message(FATAL_ERROR \"gzip of ${source} failed\")
    endif()")
  install(FILES ${QZADM_GZIP_DIR}/${name}.gz DESTINATION ${destination})
endfunction()
# qzadm's page is made by the build (see CMakeLists.txt); the others are as written.
qzadm_install_gzipped(${QZADM_GENERATED_DIR}/qzadm.8 qzadm.8 ${CMAKE_INSTALL_MANDIR}/man8)
foreach(page qzsim.8 qzfw-image.8)
  qzadm_install_gzipped(${CMAKE_SOURCE_DIR}/man/${page} ${page} ${CMAKE_INSTALL_MANDIR}/man8)
endforeach()
qzadm_install_gzipped(${CMAKE_SOURCE_DIR}/packaging/changelog changelog
                      ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(FILES ${QZADM_GENERATED_DIR}/qzadm.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME qzadm)

file(GLOB QZADM_PRESETS ${CMAKE_SOURCE_DIR}/sim/presets/*.json)
install(FILES ${QZADM_PRESETS} DESTINATION ${CMAKE_INSTALL_DATADIR}/qzadm/presets)

# The follow service: systemd looks for the units of packages under
# lib/systemd/system of the prefix. The unit names qzadm by the prefix it
# is installed to (/usr in the package, /usr/local by default), so it is
# made at install time, when that prefix is known.
install(CODE "
  set(QZADM_UNIT_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/packaging/qzadm-follow.service.in\"
                 \"${CMAKE_BINARY_DIR}/packaging/qzadm-follow.service\" @ONLY)
  file(INSTALL \"${CMAKE_BINARY_DIR}/packaging/qzadm-follow.service\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\")
")
# Its working directory with a commented qzadm.cfg, a conffile of the
# package (a site's settings survive upgrades).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/qzadm.cfg DESTINATION /etc/qzadm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/conffiles)

# qzstat: the program, its page and completion, the timer that runs it for
# the node exporter, and the alert rules for Prometheus.
if(TARGET qzstat)
  install(TARGETS qzstat RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  qzadm_install_gzipped(${CMAKE_SOURCE_DIR}/man/qzstat.8 qzstat.8 ${CMAKE_INSTALL_MANDIR}/man8)
  install(FILES ${CMAKE_SOURCE_DIR}/completion/qzstat.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME qzstat)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/qzstat.service ${CMAKE_SOURCE_DIR}/packaging/qzstat.timer
          DESTINATION lib/systemd/system)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/prometheus/qzadm-alerts.yml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/qzadm/prometheus)
  install(FILES ${CMAKE_SOURCE_DIR}/docs/qzstat.schema.json DESTINATION ${CMAKE_INSTALL_DATADIR}/qzadm)
endif()

# qzlayout: the program, its page and completion, the schemas of its file
# and results, an example layout for the default scenario and the Ansible
# collection that runs it.
if(TARGET qzlayout)
  install(TARGETS qzlayout RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  qzadm_install_gzipped(${CMAKE_SOURCE_DIR}/man/qzlayout.8 qzlayout.8 ${CMAKE_INSTALL_MANDIR}/man8)
  install(FILES ${CMAKE_SOURCE_DIR}/completion/qzlayout.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME qzlayout)
  install(FILES ${CMAKE_SOURCE_DIR}/docs/qzlayout.schema.json ${CMAKE_SOURCE_DIR}/docs/qzlayout-result.schema.json
          DESTINATION ${CMAKE_INSTALL_DATADIR}/qzadm)
  install(FILES ${CMAKE_SOURCE_DIR}/docs/examples/layout.json DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/ansible/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/ansible)
endif()

# The completion, driven as bash drives it, against the built qzadm.
if(QZADM_TESTS AND TARGET qzadm-docs)
  add_test(NAME completion.qzadm_bash
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/completion/completion_test.sh
                   $<TARGET_FILE:qzadm> ${QZADM_GENERATED_DIR}/qzadm.bash)
endif()

# The Debian package. Dependencies come from dpkg-shlibdeps where it is
# installed (dpkg-dev), otherwise they are stated by hand for Debian 12.
set(CPACK_PACKAGE_NAME "qzadm")
set(CPACK_PACKAGE_VERSION "${QZADM_PACKAGE_VERSION}")
set(CPACK_PACKAGE_VENDOR "qzadm developers")
set(CPACK_PACKAGE_CONTACT "qzadm developers <qzadm@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console tool to manage RAID controllers, with a simulated controller")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "qzadm lists the controllers, disks and arrays of a host's RAID controllers;\n"
  "creates, deletes, transforms, splits and copies arrays; maintains spares,\n"
  "caches, checks, tasks and disks; updates controller firmware and follows\n"
  "controller events. Where the vendor's management library is missing it runs\n"
  "on its own simulated controller, kept in a scenario file, into which qzsim\n"
  "injects faults.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION "admin")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion, man-db")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
# No ldconfig calls for the library in /usr/lib/qzadm (see the script).
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_SOURCE_DIR}/cmake/DebWithoutLdconfig.cmake")
find_program(QZADM_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QZADM_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.36), libgcc-s1 (>= 3.0), libstdc++6 (>= 11)")
endif()
set(CPACK_GENERATOR "DEB")
include(CPack)
