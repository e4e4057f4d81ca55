# Unit tests of the Windows layers (*_win32_test.cpp), built with a
# GoogleTest compiled from Debian's googletest sources and run under wine.
set(QZADM_GOOGLETEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest sources (Debian's googletest)")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory("${QZADM_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)

file(GLOB_RECURSE WIN32_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*_win32_test.cpp
     ${CMAKE_SOURCE_DIR}/sim/*_win32_test.cpp)
add_executable(qzadm_win32_tests ${WIN32_TESTS})
target_include_directories(qzadm_win32_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(qzadm_win32_tests PRIVATE qzcore qzsim gtest gtest_main)

# Driver files with version resources for the version reader: each is a
# resource-only image built from tests/windows/drivers/NAME.rc.
file(GLOB DRIVER_RESOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/windows/drivers/*.rc)
foreach(rc ${DRIVER_RESOURCES})
  get_filename_component(name ${rc} NAME_WE)
  add_library(driver_${name} SHARED ${rc})
  set_target_properties(driver_${name} PROPERTIES PREFIX "" SUFFIX ".sys" OUTPUT_NAME ${name}
                        LINKER_LANGUAGE CXX LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/drivers
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/drivers)
  target_link_options(driver_${name} PRIVATE -nostdlib -Wl,--entry,0)
  add_dependencies(qzadm_win32_tests driver_${name})
endforeach()
