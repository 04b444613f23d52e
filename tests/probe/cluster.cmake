tarvelin_add_test(NAME probe_cluster_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cluster_test.cpp
  LIBS tarvelin_probe)
