# One rule decides which library a source file belongs to, so new files need no
# CMake edits: widgets, settings panels, "_gui" units and the application object
# are GUI code; everything else under src/korvane (but the two mains) is core.
function(korvane_sources out dir kind)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(result "")
  foreach(f IN LISTS all)
    file(RELATIVE_PATH rel "${dir}" "${f}")
    if(rel MATCHES "^bin/")
      continue()
    endif()
    get_filename_component(base "${f}" NAME)
    set(is_gui FALSE)
    if(rel MATCHES "(^|/)widgets/" OR base MATCHES "panel" OR base MATCHES "_gui\\.cpp$"
       OR rel STREQUAL "application.cpp")
      set(is_gui TRUE)
    endif()
    if(kind STREQUAL "ALL"
       OR (kind STREQUAL "CORE" AND NOT is_gui)
       OR (kind STREQUAL "GUI" AND is_gui))
      list(APPEND result "${f}")
    endif()
  endforeach()
  if(kind STREQUAL "GUI")
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${dir}/widgets/*.h" "${dir}/*panel*.h" "${dir}/*_gui.h" "${dir}/application.h")
    list(APPEND result ${headers})
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()
