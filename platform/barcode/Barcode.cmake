# The nine symbology libraries, in the output folder beside the core, each loaded by name
# (TALxxx32.DLL -> libtalxxx32.so) and exporting its one entry.
set(BARCODE_LIBRARIES
  "talc3932 TALCODE39 Code39"
  "talupc32 TALUPC Upc"
  "talean32 TALEAN Ean"
  "talitf32 TALI2OF5 TwoOfFive"
  "talcbr32 TALCODABAR Codabar"
  "talc9332 TALCODE93 Code93"
  "tal12832 TALCODE128 Code128"
  "talpdf32 TALPDFCODE Pdf417"
  "talzip32 TALPOSTNET Postnet")
set(BARCODE_LIBRARY_TARGETS)
foreach(row IN LISTS BARCODE_LIBRARIES)
  separate_arguments(fields UNIX_COMMAND "${row}")
  list(GET fields 0 lib)
  list(GET fields 1 entry)
  list(GET fields 2 family)
  add_library(${lib} SHARED ${CMAKE_CURRENT_SOURCE_DIR}/barcode/library/standin.cpp)
  target_compile_definitions(${lib} PRIVATE BARCODE_ENTRY=${entry} BARCODE_FAMILY=${family})
  target_link_libraries(${lib} PRIVATE platform)
  list(APPEND BARCODE_LIBRARY_TARGETS ${lib})
endforeach()
# The core's tests load them too.
set_property(GLOBAL PROPERTY BARCODE_LIBRARY_TARGETS ${BARCODE_LIBRARY_TARGETS})
if(TARGET platform_barcode_tests)
  add_dependencies(platform_barcode_tests ${BARCODE_LIBRARY_TARGETS})
endif()
if(TARGET platform_barcode_tests)
  target_link_libraries(platform_barcode_tests PRIVATE ${ZINT_LIBRARY})
endif()
