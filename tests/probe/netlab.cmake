# The tracer, hop names and an end-to-end run on the private test network (skipped without root).
tarvelin_add_test(NAME probe_netlab_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/netlab_engine_test.cpp
  LIBS tarvelin_probe tarvelin_netlab
  SERIAL)
