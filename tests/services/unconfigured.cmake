# The program binary with no service address given: it needs the window, so only with the GUI.
if(TARVELIN_BUILD_GUI)
  tarvelin_add_test(NAME services_unconfigured_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/unconfigured_services_test.cpp
    LIBS Threads::Threads)
  target_compile_definitions(services_unconfigured_test PRIVATE
    TARVELIN_LOOKUP_RECORDER="$<TARGET_FILE:tarvelin_test_lookup_recorder>")
  add_dependencies(services_unconfigured_test tarvelin tarvelin_test_lookup_recorder)
endif()
