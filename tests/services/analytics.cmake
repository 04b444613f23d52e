tarvelin_add_test(NAME services_analytics_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/analytics_test.cpp
  LIBS tarvelin_services)
