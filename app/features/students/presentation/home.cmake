# The student home.
set(TALVORIX_SHARE_HOST "wa.me" CACHE STRING "Host of the messaging service's share link of a course")
target_sources(app_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/student_dashboard_page.h
  ${CMAKE_CURRENT_LIST_DIR}/student_dashboard_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/student_dashboard_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/student_dashboard_internal.h
  ${CMAKE_CURRENT_LIST_DIR}/student_dashboard_grid.h
  ${CMAKE_CURRENT_LIST_DIR}/student_dashboard_grid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/student_dashboard_icons.h
  ${CMAKE_CURRENT_LIST_DIR}/student_dashboard_icons.cpp
)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/student_dashboard_page.cpp
  TARGET_DIRECTORY app_core
  PROPERTIES COMPILE_DEFINITIONS "TALVORIX_SHARE_HOST=\"${TALVORIX_SHARE_HOST}\"")
