# Installer host applications and the plug-ins they ship. The host's
# sources are in host/ (InstallerHostCore); the plug-ins are declared before
# the host folder is read (see the root CMakeLists.txt).

set(X_HOST_DIR "${PROJECT_SOURCE_DIR}/host")

# x_host_plugin(<target> [DEPENDS targets...])
# Ships a plug-in bundle in the sample installer (Installer.app/Contents/PlugIns).
# DEPENDS names targets that put more into the bundle (they are built before
# it is copied).
function(x_host_plugin target)
  cmake_parse_arguments(A "" "" "DEPENDS" ${ARGN})
  get_property(taken GLOBAL PROPERTY X_HOST_PLUGINS_TAKEN)
  if(taken)
    message(FATAL_ERROR "x_host_plugin(${target}): declared after ${taken} took the host's plug-ins; "
                        "declare plug-ins in a folder read before host/")
  endif()
  set_property(GLOBAL APPEND PROPERTY X_HOST_PLUGINS ${target})
  set_property(TARGET ${target} APPEND PROPERTY X_PLUGIN_DEPENDS ${A_DEPENDS})
endfunction()

# x_installer_app(NAME
#                 [OUTPUT_DIR dir]      default: ${X_STAGE}
#                 [RESOURCES dir]       copied into Contents/Resources
#                 [IDENTIFIER id]
#                 [PLUGINS targets...]  bundles copied into Contents/PlugIns
#                 [HOST_PLUGINS]        also every plug-in declared with x_host_plugin
#                 [FRAMEWORKS])         copies the platform libraries into Contents/Frameworks
# An installer host application bundle. The FRAMEWORKS of the plug-ins it
# carries (x_plugin) go into its Contents/Frameworks in any case.
function(x_installer_app name)
  cmake_parse_arguments(A "FRAMEWORKS;HOST_PLUGINS" "OUTPUT_DIR;RESOURCES;IDENTIFIER" "PLUGINS" ${ARGN})
  if(A_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "x_installer_app(${name}): unknown ${A_UNPARSED_ARGUMENTS}")
  endif()
  set(X_HOST_IDENTIFIER "${A_IDENTIFIER}")
  if(NOT X_HOST_IDENTIFIER)
    set(X_HOST_IDENTIFIER "com.example.installer")
  endif()
  x_bundle(${name} TYPE EXECUTABLE EXTENSION app INFO_PLIST "${X_HOST_DIR}/Info.plist.in"
    OUTPUT_DIR "${A_OUTPUT_DIR}" RESOURCES "${A_RESOURCES}"
    SOURCES "${X_HOST_DIR}/src/main.cpp" LINK InstallerHostCore)
  get_target_property(root ${name} X_BUNDLE_ROOT)

  # The plug-ins, copied anew on every build so that their resources stay current.
  set(plugins ${A_PLUGINS})
  if(A_HOST_PLUGINS)
    get_property(declared GLOBAL PROPERTY X_HOST_PLUGINS)
    list(APPEND plugins ${declared})
    set_property(GLOBAL PROPERTY X_HOST_PLUGINS_TAKEN ${name})
  endif()
  list(REMOVE_DUPLICATES plugins)
  set(copies)
  set(deps)
  set(frameworks)
  foreach(plugin ${plugins})
    get_target_property(plugin_root ${plugin} X_BUNDLE_ROOT)
    get_filename_component(bundle_name "${plugin_root}" NAME)
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_directory "${plugin_root}"
                               "${root}/Contents/PlugIns/${bundle_name}")
    get_target_property(more ${plugin} X_PLUGIN_DEPENDS)
    get_target_property(needs ${plugin} X_PLUGIN_FRAMEWORKS)
    list(APPEND deps ${plugin} ${more})
    list(APPEND frameworks ${needs})
  endforeach()
  list(FILTER deps EXCLUDE REGEX "-NOTFOUND$")
  list(FILTER frameworks EXCLUDE REGEX "-NOTFOUND$")
  add_custom_target(${name}_PlugIns ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory "${root}/Contents/PlugIns"
    ${copies}
    COMMENT "Plug-ins of ${name}"
    VERBATIM)
  if(deps)
    add_dependencies(${name}_PlugIns ${deps})
  endif()
  add_dependencies(${name} ${name}_PlugIns)

  # The platform libraries travel with the application, so that a copy of it
  # runs; so do the libraries that its plug-ins are linked against.
  if(A_FRAMEWORKS)
    list(PREPEND frameworks CoreFoundation Foundation AppKit Carbon)
  endif()
  list(REMOVE_DUPLICATES frameworks)
  if(frameworks)
    set(files)
    foreach(lib ${frameworks})
      list(APPEND files "$<TARGET_FILE:${lib}>")
    endforeach()
    add_custom_target(${name}_Frameworks ALL
      COMMAND ${CMAKE_COMMAND} -E make_directory "${root}/Contents/Frameworks"
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${files} "${root}/Contents/Frameworks/"
      DEPENDS ${frameworks}
      COMMENT "Frameworks of ${name}"
      VERBATIM)
    add_dependencies(${name} ${name}_Frameworks)
  endif()
endfunction()
