tarvelin_add_test(NAME probe_online_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/online_test.cpp ${CMAKE_CURRENT_LIST_DIR}/online_limits_test.cpp
  LIBS tarvelin_probe)
