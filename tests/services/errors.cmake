# The archive loader, system information and the error handler with its debug mode. The
# handler's tests load the DebugInfo.so built beside the program.
tarvelin_add_test(NAME services_errors_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sevenzip_test.cpp ${CMAKE_CURRENT_LIST_DIR}/systeminfo_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/errorhandler_test.cpp
  LIBS tarvelin_services)
add_dependencies(services_errors_test tarvelin_debuginfo)
