# ICMP echo, resolver and status tables; the network tests build their own namespaces and skip
# without root. The netlab harness is shared with other test groups and benchmarks.
if(NOT TARGET tarvelin_netlab)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/netlab ${PROJECT_BINARY_DIR}/tests/netlab)
endif()

tarvelin_add_test(NAME platform_icmp_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/icmp_status_test.cpp ${CMAKE_CURRENT_LIST_DIR}/resolver_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/icmp_echo_test.cpp
  LIBS tarvelin_platform tarvelin_netlab
  SERIAL)
