tarvelin_add_test(NAME probe_trace_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tracer_test.cpp ${CMAKE_CURRENT_LIST_DIR}/hop_list_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/dns_thread_test.cpp
  LIBS tarvelin_probe)
