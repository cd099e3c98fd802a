# Installer plug-ins: the frame's flavours and the plug-in bundles built on
# them. The flavour table itself is in frame/CMakeLists.txt, which is read
# before any plug-in.

# The External Code plug-in type that every plug-in's factory serves.
set(X_EXTERNAL_CODE_TYPE_ID "5CD9484B-4A86-4CA2-A79A-1525A3B5F6E8")

set(X_FRAME_DIR "${PROJECT_SOURCE_DIR}/frame")
set(_x_frame_features CAPTURES_CALLBACKS QUITS_SELF COCOA_STARTUP ANNOUNCES_CALLS)
set(_x_frame_reports plain signature nslog)

# x_plugin_flavour(<Name> FACTORY <uuid> [CAPTURES_CALLBACKS] [QUITS_SELF]
#                  [COCOA_STARTUP] [ANNOUNCES_CALLS] REPORT plain|signature|nslog)
# One row of the flavour table: the flavour's name, the factory it registers
# under, and the features of the frame that it carries:
#   CAPTURES_CALLBACKS  the host's callback table is captured (installer variables)
#   QUITS_SELF          a failed step asks the own process to quit
#   COCOA_STARTUP       the Cocoa environment is loaded once (NSApplicationLoad)
#   ANNOUNCES_CALLS     every call is logged first, before any check
#   REPORT              plain:     EC_Debug on standard error, plain function names
#                       signature: EC_Debug on standard error, full signatures
#                       nslog:     NSLog; a header mismatch is shown with CFShow
function(x_plugin_flavour name)
  cmake_parse_arguments(A "${_x_frame_features}" "FACTORY;REPORT" "" ${ARGN})
  if(A_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "x_plugin_flavour(${name}): unknown ${A_UNPARSED_ARGUMENTS}")
  endif()
  string(LENGTH "${A_FACTORY}" length)
  if(NOT length EQUAL 36 OR NOT A_FACTORY MATCHES "^[0-9A-F]+-[0-9A-F]+-[0-9A-F]+-[0-9A-F]+-[0-9A-F]+$")
    message(FATAL_ERROR "x_plugin_flavour(${name}): FACTORY must be an upper-case UUID")
  endif()
  if(NOT A_REPORT IN_LIST _x_frame_reports)
    message(FATAL_ERROR "x_plugin_flavour(${name}): REPORT must be one of ${_x_frame_reports}")
  endif()
  string(TOLOWER "${name}" key)
  get_property(known GLOBAL PROPERTY X_FRAME_FLAVOURS)
  if(key IN_LIST known)
    message(FATAL_ERROR "x_plugin_flavour(${name}): declared twice")
  endif()
  set_property(GLOBAL APPEND PROPERTY X_FRAME_FLAVOURS ${key})
  set_property(GLOBAL PROPERTY X_FRAME_FLAVOUR_${key}_NAME "${name}")
  set_property(GLOBAL PROPERTY X_FRAME_FLAVOUR_${key}_FACTORY "${A_FACTORY}")
  set_property(GLOBAL PROPERTY X_FRAME_FLAVOUR_${key}_REPORT "${A_REPORT}")
  foreach(feature ${_x_frame_features})
    set(on 0)
    if(A_${feature})
      set(on 1)
    endif()
    set_property(GLOBAL PROPERTY X_FRAME_FLAVOUR_${key}_${feature} ${on})
  endforeach()
endfunction()

# The table's key of a flavour, named in any letter case; fails for a
# flavour the table does not have.
function(_x_frame_flavour_key flavour out)
  string(TOLOWER "${flavour}" key)
  get_property(known GLOBAL PROPERTY X_FRAME_FLAVOURS)
  if(NOT key IN_LIST known)
    message(FATAL_ERROR "No plug-in flavour '${flavour}' (the table in frame/CMakeLists.txt has: ${known})")
  endif()
  set(${out} ${key} PARENT_SCOPE)
endfunction()

# x_frame_flavour(<target> <PUBLIC|PRIVATE|INTERFACE> <flavour>)
# Compiles the target as the frame of that flavour: the feature macros
# (always defined, 0 or 1, read with #if), X_FRAME_FLAVOR_NAME and the
# frame's folder on the include path.
function(x_frame_flavour target scope flavour)
  _x_frame_flavour_key("${flavour}" key)
  get_property(name GLOBAL PROPERTY X_FRAME_FLAVOUR_${key}_NAME)
  get_property(report GLOBAL PROPERTY X_FRAME_FLAVOUR_${key}_REPORT)
  set(defs X_FRAME_FLAVOR_NAME="${name}")
  foreach(feature ${_x_frame_features})
    get_property(on GLOBAL PROPERTY X_FRAME_FLAVOUR_${key}_${feature})
    list(APPEND defs X_FRAME_${feature}=${on})
  endforeach()
  set(to_stderr 0)
  set(signatures 0)
  if(NOT report STREQUAL "nslog")
    set(to_stderr 1)
  endif()
  if(report STREQUAL "signature")
    set(signatures 1)
  endif()
  list(APPEND defs X_FRAME_REPORTS_TO_STDERR=${to_stderr} X_FRAME_REPORTS_SIGNATURES=${signatures})
  target_compile_definitions(${target} ${scope} ${defs})
  target_include_directories(${target} ${scope} "${X_FRAME_DIR}")
endfunction()

# x_frame_sources(<flavour> <out>)
# The frame's sources that a plug-in of the flavour is built from.
function(x_frame_sources flavour out)
  _x_frame_flavour_key("${flavour}" key)
  set(sources "${X_FRAME_DIR}/XcodFrame.cpp" "${X_FRAME_DIR}/XcodFrame.h")
  get_property(callbacks GLOBAL PROPERTY X_FRAME_FLAVOUR_${key}_CAPTURES_CALLBACKS)
  if(callbacks)
    list(APPEND sources "${X_FRAME_DIR}/VISECallbacks.cpp" "${X_FRAME_DIR}/VISECallbacks.h")
  endif()
  get_property(report GLOBAL PROPERTY X_FRAME_FLAVOUR_${key}_REPORT)
  if(NOT report STREQUAL "nslog")
    list(APPEND sources "${X_FRAME_DIR}/EC_Debug.cpp" "${X_FRAME_DIR}/EC_Debug.h")
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# x_plugin(<Name>
#          [FLAVOR flavour]      default: <Name>; one of the table's flavours
#          SOURCES ...           the plug-in's own sources; one of them defines
#                                void XPluginStep(ExternParmBlock *)
#          [LINK ...]
#          [FRAMEWORKS targets...]  libraries that an installer carrying the
#                                plug-in puts into its Contents/Frameworks
#          [INFO_PLIST file]     default: the frame's PlugInInfo.plist.in; configured
#                                with @EXECUTABLE_NAME@, @X_PLUGIN_NAME@,
#                                @X_PLUGIN_IDENTIFIER@, @X_PLUGIN_FACTORY_UUID@,
#                                @X_EXTERNAL_CODE_TYPE_ID@
#          [RESOURCES dir] [OUTPUT_DIR dir]
#          [FACTORY_UUID uuid]   default: the flavour's factory
#          [IDENTIFIER id])      default: com.example.installer.plugin.<Name>
# Builds <Name>.bundle with MyFactory and XCodMain exported under their plain names.
function(x_plugin name)
  cmake_parse_arguments(A "" "FLAVOR;INFO_PLIST;RESOURCES;OUTPUT_DIR;FACTORY_UUID;IDENTIFIER"
    "SOURCES;LINK;FRAMEWORKS" ${ARGN})
  if(A_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "x_plugin(${name}): unknown ${A_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT A_FLAVOR)
    set(A_FLAVOR "${name}")
  endif()
  _x_frame_flavour_key("${A_FLAVOR}" key)
  x_frame_sources(${key} frame_sources)

  set(X_PLUGIN_NAME "${name}")
  set(X_PLUGIN_FACTORY_UUID "${A_FACTORY_UUID}")
  if(NOT X_PLUGIN_FACTORY_UUID)
    get_property(X_PLUGIN_FACTORY_UUID GLOBAL PROPERTY X_FRAME_FLAVOUR_${key}_FACTORY)
  endif()
  set(X_PLUGIN_IDENTIFIER "${A_IDENTIFIER}")
  if(NOT X_PLUGIN_IDENTIFIER)
    set(X_PLUGIN_IDENTIFIER "com.example.installer.plugin.${name}")
  endif()
  if(NOT A_INFO_PLIST)
    set(A_INFO_PLIST "${X_FRAME_DIR}/PlugInInfo.plist.in")
  endif()

  x_bundle(${name} TYPE MODULE EXTENSION bundle INFO_PLIST "${A_INFO_PLIST}"
    OUTPUT_DIR "${A_OUTPUT_DIR}" RESOURCES "${A_RESOURCES}"
    SOURCES ${frame_sources} ${A_SOURCES}
    LINK ExternalCode Carbon AppKit Foundation CoreFoundation ${A_LINK})
  x_frame_flavour(${name} PRIVATE ${key})
  set_target_properties(${name} PROPERTIES X_PLUGIN_FLAVOR "${key}" X_PLUGIN_FRAMEWORKS "${A_FRAMEWORKS}")
endfunction()
