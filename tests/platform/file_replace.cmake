tarvelin_add_test(NAME platform_file_replace_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_replace_test.cpp
  LIBS tarvelin_platform)
