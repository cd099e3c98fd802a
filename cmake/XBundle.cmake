# Helpers that build the system's deliverables and libraries.

# Run-time search path for a binary at Contents/MacOS of a bundle, reaching the
# Frameworks folder of the application that holds it, wherever it is copied:
#   App.app/Contents/MacOS/App                                        ../Frameworks
#   App.app/Contents/PlugIns/P.bundle/Contents/MacOS/P                4 up
#   .../P.bundle/Contents/MacOS/L.bundle/Contents/MacOS/L             7 up
#   .../L.bundle/Contents/MacOS/Helper.app/Contents/MacOS/Helper      10 up
# and the stage's libraries last.
set(X_BUNDLE_RPATH
  "$ORIGIN/../Frameworks;$ORIGIN/../../../../Frameworks;$ORIGIN/../../../../../../../Frameworks;$ORIGIN/../../../../../../../../../../Frameworks;${X_STAGE_LIB}")

# x_platform_library(NAME SOURCES... [LINK libs...])
# A shared platform library from platform/<dir>/src, with its include folder
# public, built with hidden visibility.
function(x_platform_library name)
  cmake_parse_arguments(A "" "" "LINK" ${ARGN})
  add_library(${name} SHARED ${A_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include")
  target_link_libraries(${name} PUBLIC ${A_LINK})
  # Only what the headers mark X_EXPORT leaves the library.
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${X_STAGE_LIB}"
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN"
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# x_bundle(NAME
#          TYPE       MODULE | EXECUTABLE
#          EXTENSION  bundle | app
#          INFO_PLIST file (configured with @VARS@)
#          [OUTPUT_DIR dir]       default: ${X_STAGE}
#          [RESOURCES dir]        copied into Contents/Resources
#          SOURCES ... LINK ...)
# Builds NAME.<extension>/Contents/{Info.plist,MacOS/NAME,Resources}.
function(x_bundle name)
  cmake_parse_arguments(A "" "TYPE;EXTENSION;INFO_PLIST;OUTPUT_DIR;RESOURCES;EXECUTABLE_NAME" "SOURCES;LINK" ${ARGN})
  if(NOT A_OUTPUT_DIR)
    set(A_OUTPUT_DIR "${X_STAGE}")
  endif()
  if(NOT A_EXECUTABLE_NAME)
    set(A_EXECUTABLE_NAME "${name}")
  endif()
  set(root "${A_OUTPUT_DIR}/${A_EXECUTABLE_NAME}.${A_EXTENSION}")
  set(contents "${root}/Contents")
  if(A_TYPE STREQUAL "EXECUTABLE")
    add_executable(${name} ${A_SOURCES})
  else()
    add_library(${name} MODULE ${A_SOURCES})
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX "")
  endif()
  target_link_libraries(${name} PRIVATE ${A_LINK})
  set_target_properties(${name} PROPERTIES
    OUTPUT_NAME "${A_EXECUTABLE_NAME}"
    RUNTIME_OUTPUT_DIRECTORY "${contents}/MacOS"
    LIBRARY_OUTPUT_DIRECTORY "${contents}/MacOS"
    BUILD_RPATH "${X_BUNDLE_RPATH}"
    INSTALL_RPATH "${X_BUNDLE_RPATH}"
    X_BUNDLE_ROOT "${root}")
  set(EXECUTABLE_NAME "${A_EXECUTABLE_NAME}")
  if(A_INFO_PLIST)
    configure_file("${A_INFO_PLIST}" "${contents}/Info.plist" @ONLY)
  endif()
  file(MAKE_DIRECTORY "${contents}/Resources")
  if(A_RESOURCES)
    file(GLOB_RECURSE res_files CONFIGURE_DEPENDS "${A_RESOURCES}/*")
    set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${name}.resources.stamp")
    add_custom_command(OUTPUT "${stamp}"
      COMMAND ${CMAKE_COMMAND} -E copy_directory "${A_RESOURCES}" "${contents}/Resources"
      COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
      DEPENDS ${res_files}
      COMMENT "Resources of ${name}")
    add_custom_target(${name}_resources DEPENDS "${stamp}")
    add_dependencies(${name} ${name}_resources)
  endif()
endfunction()
