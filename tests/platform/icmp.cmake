# ICMP echo, resolver and status tables; the network tests build their own namespaces and skip
# without root.
tarvelin_add_test(NAME platform_icmp_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/icmp_status_test.cpp ${CMAKE_CURRENT_LIST_DIR}/resolver_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/icmp_echo_test.cpp
  LIBS tarvelin_platform tarvelin_netlab
  SERIAL)
