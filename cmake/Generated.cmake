# Sources generated into the build tree at build time.
set(KORVANE_GENERATED_SOURCES "")
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/generated")
file(GLOB generators CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/cmake/generate_*.cmake")
foreach(gen IN LISTS generators)
  include("${gen}")
endforeach()
