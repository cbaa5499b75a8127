# The Simple MAPI library: libmapi32.so in the output folder, loaded by name, and
# registered after each build as the mail client of the build's registry store.
add_library(mapi32 SHARED ${CMAKE_CURRENT_SOURCE_DIR}/mapi/library/mapi32.cpp)
target_link_libraries(mapi32 PRIVATE platform)
add_executable(mapireg ${CMAKE_CURRENT_SOURCE_DIR}/mapi/tools/mapireg.cpp)
target_link_libraries(mapireg PRIVATE platform)
add_dependencies(mapi32 mapireg)
add_custom_command(TARGET mapi32 POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E env PENNET_REGISTRY_ROOT=${CMAKE_BINARY_DIR}/registry
          $<TARGET_FILE:mapireg> $<TARGET_FILE:mapi32>
  VERBATIM)
if(TARGET platform_mapi_tests)
  add_dependencies(platform_mapi_tests mapi32 mapireg)
endif()
if(TARGET platform_mapi_tests)
  target_compile_definitions(platform_mapi_tests PRIVATE PROGRAM_FOLDER="${CMAKE_BINARY_DIR}/bin")
endif()
