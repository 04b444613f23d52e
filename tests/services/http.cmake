tarvelin_add_test(NAME services_http_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/http_test.cpp
  LIBS tarvelin_services)
