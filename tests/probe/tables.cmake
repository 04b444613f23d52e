tarvelin_add_test(NAME probe_tables_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tables_test.cpp
  LIBS tarvelin_probe)
