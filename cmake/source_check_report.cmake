# What the source checks (presentation_json_check.cmake, reply_row_write_check.cmake) say at their end:
# a check that read too few files looked in the wrong place and fails as such; found lines fail the
# build with the check's advice and each place on a line of its own.
function(source_check_report check files found advice)
  list(LENGTH files count)
  if(count LESS 50)
    message(FATAL_ERROR "${check}: the sources were not found under ${SOURCE_DIR}")
  endif()
  if(found)
    list(JOIN found "\n  " listed)
    message(FATAL_ERROR "${advice}:\n  ${listed}")
  endif()
endfunction()
