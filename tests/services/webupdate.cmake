# The local HTTP server other test groups reuse (see tests/support/http_server.h).
if(NOT TARGET tarvelin_test_http_server)
  add_library(tarvelin_test_http_server STATIC ${PROJECT_SOURCE_DIR}/tests/support/http_server.cpp)
  target_include_directories(tarvelin_test_http_server PUBLIC ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(tarvelin_test_http_server PUBLIC tarvelin_options Threads::Threads)
endif()

tarvelin_add_test(NAME services_webupdate_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/webupdate_test.cpp
  LIBS tarvelin_services tarvelin_test_http_server)
