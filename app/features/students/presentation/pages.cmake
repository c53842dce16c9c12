# The student's pages: course, lesson, joining, schedule, payments and personal notes.
target_sources(app_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/student_page_parts.h ${CMAKE_CURRENT_LIST_DIR}/student_page_parts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/student_course_page.h ${CMAKE_CURRENT_LIST_DIR}/student_course_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/student_lesson_page.h ${CMAKE_CURRENT_LIST_DIR}/student_lesson_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/student_join_course_page.h ${CMAKE_CURRENT_LIST_DIR}/student_join_course_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/student_schedule_page.h ${CMAKE_CURRENT_LIST_DIR}/student_schedule_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/student_financial_page.h ${CMAKE_CURRENT_LIST_DIR}/student_financial_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/user_notes_stickers_page.h ${CMAKE_CURRENT_LIST_DIR}/user_notes_stickers_page.cpp
)
