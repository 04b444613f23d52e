# Fails unless PROGRAM holds non-empty DWARF sections the debug-information library reads.
if(NOT READELF)
  find_program(READELF readelf REQUIRED)
endif()
execute_process(COMMAND ${READELF} --section-headers --wide ${PROGRAM}
  OUTPUT_VARIABLE sections RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${READELF} cannot read ${PROGRAM}")
endif()
foreach(section debug_info debug_line debug_abbrev)
  # readelf: [Nr] Name Type Address Off Size ...; an empty section would name nothing.
  if(NOT sections MATCHES "\\.${section} +PROGBITS +[0-9a-f]+ +[0-9a-f]+ +([0-9a-f]+)")
    message(FATAL_ERROR "${PROGRAM} has no .${section} section")
  endif()
  if(CMAKE_MATCH_1 MATCHES "^0+$")
    message(FATAL_ERROR "${PROGRAM} has an empty .${section} section")
  endif()
endforeach()
message(STATUS "${PROGRAM} carries its debug data")
