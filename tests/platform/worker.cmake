tarvelin_add_test(NAME platform_core_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/worker_test.cpp ${CMAKE_CURRENT_LIST_DIR}/datetime_test.cpp
  LIBS tarvelin_platform)
