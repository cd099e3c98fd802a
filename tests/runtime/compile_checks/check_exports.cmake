# cmake -DNM=nm -DLIBS=a.so|b.so -P check_exports.cmake
# The platform libraries are built with hidden visibility: the helpers that
# only their own sources share (namespaces declared in src/, never marked)
# must not be among the symbols a library exports.
string(REPLACE "|" ";" libs "${LIBS}")
set(inside cfvalue fm richtext xbundle xhi xloc xls xplist xplugin)
foreach(lib ${libs})
  execute_process(COMMAND "${NM}" -D -C --defined-only "${lib}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE symbols ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} ${lib}: ${err}")
  endif()
  foreach(ns ${inside})
    string(REGEX MATCHALL "[^\n]* [TDBRW] ${ns}::[^\n]*" leaked "${symbols}")
    if(leaked)
      list(GET leaked 0 first)
      message(SEND_ERROR "${lib} exports its internal ${ns}:: (${first})")
    endif()
  endforeach()
endforeach()
