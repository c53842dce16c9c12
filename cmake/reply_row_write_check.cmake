# Fails the build when a data layer (app/**/data/) writes into a row the backend gave it: what a
# repository works out for a row (a name or title from another read, a count, a default) rides
# beside the row as a typed value (the view's Computed, or a struct returned with the rows), and the
# row stays as the reply gave it. The check follows each file in order and refuses `name[key] = ...`
# when `name` last came from a reply: a non-const row of a loop (`for (Json& row : rows)`), an
# awaited row or a copy of another (`Json row = attempt;`). A row made for sending
# (`Json row = Json::object();`, or by a helper) is not a reply's. Run by the build (app/CMakeLists.txt) whenever
# a data file changes.
#   cmake -DSOURCE_DIR=<source root> -P cmake/reply_row_write_check.cmake
cmake_policy(SET CMP0007 NEW)

# Writes that stay, by file and row name, with why. A local copy of a row that the page shows
# after a write stored the same columns is the row as it now stands, not something computed.
set(allowed
  "app/core/data/notification_rows.h|row"                   # marks read what the write marked read
  "app/features/students/data/student_rows.h|row"           # a card's place as the board stored it
)

file(GLOB_RECURSE files "${SOURCE_DIR}/app/*/data/*.h" "${SOURCE_DIR}/app/*/data/*.cpp"
     "${SOURCE_DIR}/app/features/*/data/*.h" "${SOURCE_DIR}/app/features/*/data/*.cpp")
list(REMOVE_DUPLICATES files)
set(name "[A-Za-z_][A-Za-z0-9_]*")
set(found "")
foreach(file IN LISTS files)
  file(RELATIVE_PATH relative "${SOURCE_DIR}" "${file}")
  file(STRINGS "${file}" lines REGEX "Json&? ${name}|${name}\\[[^]]*\\] = [^=]")
  set(holders "")
  foreach(line IN LISTS lines)
    # Where a row name comes from, in the order the file says it.
    if(line MATCHES "for \\((tx::)?Json& (${name}) :")
      list(APPEND holders "${CMAKE_MATCH_2}")
    elseif(line MATCHES "(^|[^A-Za-z0-9_:&])(tx::)?Json (${name})( = (.*)|;)")
      set(variable "${CMAKE_MATCH_3}")
      set(made "${CMAKE_MATCH_5}")
      list(REMOVE_ITEM holders "${variable}")
      # A reply's row: awaited, or a copy of another row (a name, what it points at or holds, or a
      # view's row). A helper's result is a row made for sending.
      if(made MATCHES "^(co_await |\\*?${name}(\\[[^]]*\\])?(\\.json\\(\\))?;|(${name}(\\.|->))?json\\(\\);)")
        list(APPEND holders "${variable}")
      endif()
    endif()
    if(line MATCHES "(^|[^A-Za-z0-9_.>])(${name})\\[[^]]*\\] = [^=]")
      set(variable "${CMAKE_MATCH_2}")
      list(FIND holders "${variable}" held)
      list(FIND allowed "${relative}|${variable}" waived)
      if(held GREATER -1 AND waived EQUAL -1)
        string(STRIP "${line}" shown)
        string(REPLACE ";" "" shown "${shown}")
        list(APPEND found "${relative}: ${shown}")
      endif()
    endif()
  endforeach()
endforeach()
include("${CMAKE_CURRENT_LIST_DIR}/source_check_report.cmake")
source_check_report("reply row check" "${files}" "${found}"
  "A data layer writes into a row the backend gave it (keep what the repository works out beside the row, as the view's Computed or a struct returned with the rows)")
