# The zip library of form packages: libvrnzip.so in the output folder, loaded by name.
add_library(vrnzip SHARED ${CMAKE_CURRENT_SOURCE_DIR}/zip/vrnzip.cpp)
target_link_libraries(vrnzip PRIVATE platform PkgConfig::PLATFORM_DEPS)
if(TARGET platform_zip_tests)
  add_dependencies(platform_zip_tests vrnzip)
endif()
