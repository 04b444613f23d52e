tarvelin_add_test(NAME platform_numfmt_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/numfmt_test.cpp
  LIBS tarvelin_platform)
