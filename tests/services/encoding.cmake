tarvelin_add_test(NAME services_encoding_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/encoding_test.cpp
  LIBS tarvelin_services)
