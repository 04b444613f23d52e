# Where throws come from, their hand-off between threads, version notes and library loading.
tarvelin_add_test(NAME platform_errors_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/errors_test.cpp
  LIBS tarvelin_platform)
