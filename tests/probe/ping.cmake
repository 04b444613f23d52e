tarvelin_add_test(NAME probe_ping_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ping_info_test.cpp ${CMAKE_CURRENT_LIST_DIR}/ping_thread_test.cpp
  LIBS tarvelin_probe)
