# Fails the build when a page, dialog or their helpers (app/features/*/presentation/) name the JSON
# type or include a JSON header: what a page holds are values of its domain, which the domain's
# data/ folder reads out of the backend's replies. Run by the build (app/CMakeLists.txt) whenever
# a presentation file changes.
#   cmake -DSOURCE_DIR=<source root> -P cmake/presentation_json_check.cmake
file(GLOB_RECURSE files "${SOURCE_DIR}/app/features/*/presentation/*.h" "${SOURCE_DIR}/app/features/*/presentation/*.cpp")
set(found "")
foreach(file IN LISTS files)
  file(STRINGS "${file}" lines REGEX "(^|[^A-Za-z0-9_])Json([^A-Za-z0-9_]|$)|nlohmann|JsonList|platform/json/")
  if(lines)
    file(RELATIVE_PATH relative "${SOURCE_DIR}" "${file}")
    list(GET lines 0 first)
    string(STRIP "${first}" first)
    list(APPEND found "${relative}: ${first}")
  endif()
endforeach()
list(LENGTH files count)
if(count LESS 50)
  message(FATAL_ERROR "presentation JSON check: the presentation sources were not found under ${SOURCE_DIR}")
endif()
if(found)
  list(JOIN found "\n  " listed)
  message(FATAL_ERROR "Presentation code names JSON (read the reply in the domain's data/ folder and "
    "hand the page values instead):\n  ${listed}")
endif()
