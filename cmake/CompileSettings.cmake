# One interface target carries the compile settings every target of the project links.
add_library(tarvelin_options INTERFACE)
target_compile_features(tarvelin_options INTERFACE cxx_std_20)
target_compile_options(tarvelin_options INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
# The debug mode names the procedure, file and line of an error from the program's own debug
# data, so every build type carries it (a Release build too); the build type still picks the
# optimisation.
target_compile_options(tarvelin_options INTERFACE -g)
# GCC 12 inlines std::string deeply at -O3 and then reports overlaps and uninitialised members
# that cannot happen (known bugs of that version); the -O2 builds keep both warnings.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(tarvelin_options INTERFACE
    "$<$<CONFIG:Release>:-Wno-restrict;-Wno-maybe-uninitialized>")
endif()
# The four-part file version every binary carries in its version note; missing parts count as 0.
set(tarvelin_file_version "")
foreach(part MAJOR MINOR PATCH TWEAK)
  set(value "${PROJECT_VERSION_${part}}")
  if(value STREQUAL "")
    set(value 0)
  endif()
  list(APPEND tarvelin_file_version ${value})
endforeach()
list(JOIN tarvelin_file_version "." tarvelin_file_version)
target_compile_definitions(tarvelin_options INTERFACE
  TARVELIN_VERSION="${PROJECT_VERSION}"
  TARVELIN_FILE_VERSION="${tarvelin_file_version}"
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING
  QT_NO_FOREACH)
if(TARVELIN_WERROR)
  target_compile_options(tarvelin_options INTERFACE -Werror)
endif()

if(TARVELIN_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(TARVELIN_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT TARVELIN_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TARVELIN_SANITIZE must be empty, 'address' or 'thread'")
endif()

# Adds a GoogleTest executable for one module; tests run from the build folder.
# Usage: tarvelin_add_test(NAME name SOURCES ... LIBS ... [LABELS ...] [SERIAL])
# SERIAL keeps the executable's tests from sharing the machine with others: they measure time.
function(tarvelin_add_test)
  cmake_parse_arguments(T "SERIAL" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  # Shared test helpers: "support/..." (tests/support).
  target_link_libraries(${T_NAME} PRIVATE tarvelin_options ${T_LIBS} tarvelin_test_support GTest::gtest
                        GTest::gtest_main GTest::gmock)
  target_compile_definitions(${T_NAME} PRIVATE
    TARVELIN_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    TARVELIN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(T_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()
