tarvelin_add_test(NAME probe_csv_log_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/csv_log_test.cpp
  LIBS tarvelin_probe)
