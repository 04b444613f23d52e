tarvelin_add_test(NAME settings_file_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_file_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/settings_values_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/settings_crash_test.cpp
  LIBS tarvelin_settings)
