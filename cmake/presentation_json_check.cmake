# Fails the build when a page, dialog or their helpers (app/features/*/presentation/) name the JSON
# type or include a JSON header, or reach for the backend's wire client below its feature's data
# layer: what a page holds are values of its domain, which the domain's data/ folder reads out of
# the backend's replies. Run by the build (app/CMakeLists.txt) whenever
# a presentation file changes.
#   cmake -DSOURCE_DIR=<source root> -P cmake/presentation_json_check.cmake
cmake_policy(SET CMP0007 NEW)
file(GLOB_RECURSE files "${SOURCE_DIR}/app/features/*/presentation/*.h" "${SOURCE_DIR}/app/features/*/presentation/*.cpp")
set(found "")
foreach(file IN LISTS files)
  # The JSON types and headers, and the JSON readers a page could reach for a backend column by
  # its name (tx::textOf(row, "..."), tx::field, tx::has), and the wire client's headers.
  file(STRINGS "${file}" lines REGEX "(^|[^A-Za-z0-9_])Json([^A-Za-z0-9_]|$)|nlohmann|(^|[^A-Za-z0-9_])JsonList([^A-Za-z0-9_]|$)|platform/json/|platform/backend/|tx::(textOf|field|has|numberOf|boolOf)[^A-Za-z0-9_]")
  if(lines)
    file(RELATIVE_PATH relative "${SOURCE_DIR}" "${file}")
    list(GET lines 0 first)
    string(STRIP "${first}" first)
    # A line's semicolons would split the entry in two.
    string(REPLACE ";" "" first "${first}")
    list(APPEND found "${relative}: ${first}")
  endif()
endforeach()
include("${CMAKE_CURRENT_LIST_DIR}/source_check_report.cmake")
source_check_report("presentation JSON check" "${files}" "${found}"
  "Presentation code names JSON (read the reply in the domain's data/ folder and hand the page values instead)")
