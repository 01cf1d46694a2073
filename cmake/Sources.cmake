# A source file's folder decides its library, so new files need no CMake edits
# and no file joins the GUI library by its name alone.
#
# GUI: everything under widgets/, the settings_panel files of the encoder
# folders (encoders/<name>/settings_panel.*), and the panel framework's files
# in encoders/common, each named settings_panel or settings_panel_<part>.
# Core: every other folder of src/korvane.
# Neither: the folders listed in KORVANE_OWN_FOLDERS (the two mains, and any
# folder built as a library of its own: add it here and glob it with FOLDER;
# downloads/ is korvane_downloads).
set(KORVANE_OWN_FOLDERS bin downloads)

function(korvane_is_gui_file out rel)
  if(rel MATCHES "^widgets/"
     OR rel MATCHES "^encoders/[^/]+/settings_panel\\.(cpp|h)$"
     OR rel MATCHES "^encoders/common/settings_panel_[a-z0-9_]+\\.(cpp|h)$")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# korvane_sources(<out> <dir> ALL|CORE|GUI)  the sources of one library
# korvane_sources(<out> <dir> FOLDER <name>)  the sources of one own folder
function(korvane_sources out dir kind)
  if(kind STREQUAL "FOLDER")
    file(GLOB_RECURSE result CONFIGURE_DEPENDS "${dir}/${ARGV3}/*.cpp")
    set(${out} "${result}" PARENT_SCOPE)
    return()
  endif()
  file(GLOB_RECURSE all CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  set(result "")
  foreach(f IN LISTS all)
    file(RELATIVE_PATH rel "${dir}" "${f}")
    set(own FALSE)
    foreach(folder IN LISTS KORVANE_OWN_FOLDERS)
      if(rel MATCHES "^${folder}/")
        set(own TRUE)
      endif()
    endforeach()
    if(own)
      continue()
    endif()
    korvane_is_gui_file(is_gui "${rel}")
    # Headers are listed for the GUI library only, where AUTOMOC reads them.
    if(f MATCHES "\\.h$" AND NOT (kind STREQUAL "GUI" AND is_gui))
      continue()
    endif()
    if(kind STREQUAL "ALL"
       OR (kind STREQUAL "CORE" AND NOT is_gui)
       OR (kind STREQUAL "GUI" AND is_gui))
      list(APPEND result "${f}")
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()
