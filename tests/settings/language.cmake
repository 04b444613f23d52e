tarvelin_add_test(NAME settings_language_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/language_test.cpp
  LIBS tarvelin_settings)
