# Statistics and the ping thread against fakes, plus one run against the loopback address
# with the real echo handle (skipped where ICMP is not permitted).
tarvelin_add_test(NAME probe_ping_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ping_info_test.cpp ${CMAKE_CURRENT_LIST_DIR}/ping_thread_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ping_loopback_test.cpp
  LIBS tarvelin_probe)
