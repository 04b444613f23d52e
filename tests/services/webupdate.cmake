tarvelin_add_test(NAME services_webupdate_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/webupdate_test.cpp
  LIBS tarvelin_services)
