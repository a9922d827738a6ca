# Run at build time for one layer of the desktop program: fails when a file of the layer
# includes a folder of the source tree that the layer does not build on, so that an include
# against the order of the layers stops the build even where the linker would not notice.
#   FILES    the layer's headers and sources, separated by "|"
#   FOLDERS  the folders of src/ it may include: its own and those of the libraries it links
#   QT_FREE  when true, files not named *_qt.* or qt_* may include no Qt header (<Q...>)
#   STAMP    written when every include is allowed
cmake_minimum_required(VERSION 3.22)
string(REPLACE "|" ";" FILES "${FILES}")
string(REPLACE "|" ";" FOLDERS "${FOLDERS}")
set(wrong "")
foreach(file IN LISTS FILES)
  get_filename_component(base "${file}" NAME_WE)
  if(QT_FREE AND NOT base MATCHES "(_qt$|^qt_)")
    file(STRINGS "${file}" qt_includes REGEX "^[ \t]*#[ \t]*include[ \t]*<Q")
    foreach(line IN LISTS qt_includes)
      string(APPEND wrong "  ${file}: ${line} (a file shared with the Windows program)\n")
    endforeach()
  endif()
  file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z0-9_]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([A-Za-z0-9_]+)/.*" "\\1" folder "${line}")
    if(NOT folder IN_LIST FOLDERS)
      string(APPEND wrong "  ${file}: ${line}\n")
    endif()
  endforeach()
endforeach()
if(wrong)
  list(JOIN FOLDERS ", " allowed)
  message(FATAL_ERROR "Includes this layer may not make (it builds on ${allowed} only):\n${wrong}")
endif()
file(WRITE "${STAMP}" "")
