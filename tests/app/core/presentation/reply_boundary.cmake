# Builds each reply probe target in the build tree and checks that the typed page compiles and
# that every way a page reaches for the reply stops the compile, at the key's check (a failure for
# another reason, a missing header say, would prove nothing).
#   cmake -DBUILD_DIR=<build tree> -P reply_boundary.cmake
set(cases
  "reply_probe_typed|compiles"
  "reply_probe_row_json|refused"
  "reply_probe_reply_rows|refused"
  "reply_probe_held_json|refused"
  "reply_probe_forged_key|refused"
  "reply_probe_reply_texts|refused")
set(failed "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 target)
  list(GET parts 1 expected)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expected STREQUAL "compiles")
    if(NOT result EQUAL 0)
      list(APPEND failed "${target} did not compile:\n${output}")
    endif()
  elseif(result EQUAL 0)
    list(APPEND failed "${target} compiled: a page reached the reply")
  elseif(NOT output MATCHES "reply_probe\\.cpp:[0-9]+:[0-9]+:[^\n]*ReplyKey" OR NOT output MATCHES "reply_key\\.h:[0-9]+:[0-9]+: error")
    list(APPEND failed "${target} failed, but not at the key's check:\n${output}")
  else()
    message(STATUS "${target}: refused, as it should be")
  endif()
endforeach()
if(failed)
  list(JOIN failed "\n" listed)
  message(FATAL_ERROR "${listed}")
endif()
