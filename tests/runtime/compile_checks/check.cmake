# cmake -DCOMPILER=... -DINCLUDES=a|b -DSOURCE=snippet.cpp -P check.cmake
# Compiles one snippet. A snippet with an "// EXPECT: regex" line must fail
# with a diagnostic that matches it; one without must compile.
string(REPLACE "|" ";" includes "${INCLUDES}")
set(flags -std=c++20 -fsyntax-only)
foreach(dir ${includes})
  list(APPEND flags "-I${dir}")
endforeach()
execute_process(COMMAND "${COMPILER}" ${flags} "${SOURCE}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(STRINGS "${SOURCE}" expect REGEX "^// EXPECT: ")
if(NOT expect)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${SOURCE} should compile:\n${err}")
  endif()
  return()
endif()
string(REGEX REPLACE "^// EXPECT: " "" expect "${expect}")
if(rc EQUAL 0)
  message(FATAL_ERROR "${SOURCE} compiled; it must not")
endif()
if(NOT err MATCHES "${expect}")
  message(FATAL_ERROR "${SOURCE} failed, but not with \"${expect}\":\n${err}")
endif()
