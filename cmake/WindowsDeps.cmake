# Header-only dependencies of the Windows build, taken from the build
# machine's Debian packages. Only their own directory is put on the include
# path: the machine's /usr/include holds glibc headers that must not mix
# with mingw-w64's.
set(QZADM_NLOHMANN_JSON_HEADERS "/usr/include/nlohmann" CACHE PATH
    "Directory of the nlohmann_json headers (Debian's nlohmann-json3-dev)")
if(NOT EXISTS "${QZADM_NLOHMANN_JSON_HEADERS}/json.hpp")
  message(FATAL_ERROR "nlohmann/json.hpp not found in ${QZADM_NLOHMANN_JSON_HEADERS}")
endif()
set(QZ_THIRD_PARTY_INCLUDE "${CMAKE_BINARY_DIR}/third_party/include")
file(MAKE_DIRECTORY "${QZ_THIRD_PARTY_INCLUDE}")
file(CREATE_LINK "${QZADM_NLOHMANN_JSON_HEADERS}" "${QZ_THIRD_PARTY_INCLUDE}/nlohmann" SYMBOLIC)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE "${QZ_THIRD_PARTY_INCLUDE}")
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)
