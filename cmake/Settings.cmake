# Build settings of qz. Every value that the program must not carry as a
# scattered literal lives here as a cache variable, so a release build can
# override it with -D… on the CMake command line.

# Rule key material: kept in one file under data/ together with the rule package.
include(${CMAKE_SOURCE_DIR}/data/rule_key.cmake)
set(QZ_RULE_KEY_B64 "${QZ_RULE_KEY_B64_DEFAULT}" CACHE STRING "43-character base64 text of the enciphered Blowfish rule key")
set(QZ_RULE_AES_KEY "${QZ_RULE_AES_KEY_DEFAULT}" CACHE STRING "16-character AES key/IV that deciphers the rule key")

# Service addresses. Empty means "no such service": calls fail at once and the
# program behaves as offline. QZ_API_ENDPOINT, QZ_VERSION_URL, QZ_UPDATE_URL and
# QZ_GEOIP_URL in the environment override them at run time.
set(QZ_API_ENDPOINT "" CACHE STRING "Cloud verdict service base address (https://host[:port])")
set(QZ_VERSION_BASE "" CACHE STRING "Product web site base address for the version document")
set(QZ_UPDATE_URL "" CACHE STRING "Update server base address (https)")
set(QZ_GEOIP_URL "" CACHE STRING "IP-geolocation service base address")

# The product's web address shown under the banner of a scan; empty shows none.
set(QZ_PRODUCT_SITE "" CACHE STRING "Product web address shown in the scan banner (empty: none)")

# Request-signature constants of the cloud API (GUID-shaped texts).
set(QZ_SIGN_SCAN "4f1c2a7e-9b3d-4e58-a6c1-2d7f8e0b5a93" CACHE STRING "Signature constant of the scan request")
set(QZ_SIGN_BWLIST "b82e6d14-3a5f-47c9-8e21-f09c4d7a16be" CACHE STRING "Signature constant of the black/white-list request")
set(QZ_SIGN_HEARTBEAT "e6a90c53-71d2-4b8f-9c3e-5a18b2f47d60" CACHE STRING "Signature constant of the heartbeat (event, crash) request")

configure_file(${CMAKE_SOURCE_DIR}/cmake/build_settings.h.in ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
