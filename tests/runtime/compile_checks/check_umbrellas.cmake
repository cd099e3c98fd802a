# cmake -DROOT=<platform folder> -P check_umbrellas.cmake
# Each umbrella header includes every header of its framework folders.
function(check umbrella)
  file(READ "${ROOT}/${umbrella}" text)
  get_filename_component(framework "${umbrella}" DIRECTORY)
  get_filename_component(framework "${framework}" NAME)
  get_filename_component(self "${umbrella}" NAME)
  foreach(folder ${ARGN})
    file(GLOB headers RELATIVE "${ROOT}/${folder}" "${ROOT}/${folder}/*.h")
    foreach(h ${headers})
      if(NOT h STREQUAL self AND NOT text MATCHES "#include <${framework}/${h}>")
        message(SEND_ERROR "${umbrella} does not include <${framework}/${h}>")
      endif()
    endforeach()
  endforeach()
endfunction()
check(foundation/include/CoreFoundation/CoreFoundation.h
  corefoundation/include/CoreFoundation foundation/include/CoreFoundation)
check(foundation/include/Foundation/Foundation.h
  corefoundation/include/Foundation foundation/include/Foundation)
check(appkit/include/AppKit/AppKit.h appkit/include/AppKit)
check(carbon/include/Carbon/Carbon.h carbon/include/Carbon)
