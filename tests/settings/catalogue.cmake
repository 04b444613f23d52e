tarvelin_add_test(NAME settings_catalogue_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalogue_values_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/catalogue_choice_test.cpp
  LIBS tarvelin_settings)

tarvelin_add_test(NAME settings_catalogue_download_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalogue_download_test.cpp
  LIBS tarvelin_settings)
