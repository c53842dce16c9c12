# What a program built with the Windows toolchain needs beside it to run on a machine without Qt
# or MinGW: a cross build has no windeployqt, so the DLLs are named here.
#
#   talvorix_windows_deploy(<target> <folder> QT <modules...> PLUGINS <plugin dlls...>)
#
# makes <target> (a custom target, built by default) copy into <folder> the named Qt modules'
# DLLs (Qt6<module>.dll), the named plug-ins (paths under Qt's plugins folder, which keep their
# folder: platforms/qwindows.dll) and the compiler's runtime DLLs (the posix thread model's
# libstdc++, libgcc and winpthread).
include_guard(GLOBAL)

function(talvorix_windows_runtime_dlls out)
  set(dlls)
  foreach(name libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
      OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
      message(FATAL_ERROR "the compiler's ${name} was not found (is the posix MinGW compiler installed?)")
    endif()
    get_filename_component(path "${path}" REALPATH)
    list(APPEND dlls "${path}")
  endforeach()
  set(${out} ${dlls} PARENT_SCOPE)
endfunction()

function(talvorix_windows_deploy target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "QT;PLUGINS;FILES")
  get_target_property(core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
  if(NOT core_dll)
    get_target_property(core_dll Qt6::Core IMPORTED_LOCATION)
  endif()
  get_filename_component(qt_bin "${core_dll}" DIRECTORY)
  get_filename_component(qt_prefix "${qt_bin}" DIRECTORY)
  talvorix_windows_runtime_dlls(runtime)

  set(outputs)
  set(commands)
  macro(deploy_file source destination)
    list(APPEND outputs "${destination}")
    add_custom_command(OUTPUT "${destination}" DEPENDS "${source}"
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${source}" "${destination}" VERBATIM)
  endmacro()
  foreach(module ${arg_QT})
    deploy_file("${qt_bin}/Qt6${module}.dll" "${folder}/Qt6${module}.dll")
  endforeach()
  foreach(plugin ${arg_PLUGINS})
    deploy_file("${qt_prefix}/plugins/${plugin}" "${folder}/${plugin}")
  endforeach()
  foreach(dll ${runtime})
    get_filename_component(name "${dll}" NAME)
    deploy_file("${dll}" "${folder}/${name}")
  endforeach()
  # FILES: pairs of source and path inside the folder.
  list(LENGTH arg_FILES count)
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE 0 ${last} 2)
      math(EXPR j "${i} + 1")
      list(GET arg_FILES ${i} source)
      list(GET arg_FILES ${j} destination)
      deploy_file("${source}" "${folder}/${destination}")
    endforeach()
  endif()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()
