# The attendance prompts shown over every page, and the student's QR attendance page.
target_sources(app_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/student_qr_attendance_page.h
  ${CMAKE_CURRENT_LIST_DIR}/student_qr_attendance_page.cpp
  ${PROJECT_SOURCE_DIR}/app/main/attendance_prompt_listener.h
  ${PROJECT_SOURCE_DIR}/app/main/attendance_prompt_listener.cpp
)
