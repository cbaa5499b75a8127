# The certificate viewer: libcryptui.so in the output folder, loaded by name.
add_library(cryptui SHARED ${CMAKE_CURRENT_SOURCE_DIR}/crypt/viewer/viewer.cpp)
target_link_libraries(cryptui PRIVATE platform)
if(TARGET platform_crypt_tests)
  add_dependencies(platform_crypt_tests cryptui)
endif()
