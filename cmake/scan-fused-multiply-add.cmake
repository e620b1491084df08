# cmake -DOBJDUMP=... -DFILE=... -DPATTERN=... -P scan-fused-multiply-add.cmake
# Fails, naming the instructions, if the disassembly of FILE matches PATTERN.
execute_process(COMMAND "${OBJDUMP}" -d "${FILE}" OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -d ${FILE} failed")
endif()
string(REGEX MATCHALL "[^\n]*${PATTERN}[^\n]*" found "${listing}")
list(LENGTH found count)
if(count GREATER 0)
  list(SUBLIST found 0 10 shown)
  string(REPLACE ";" "\n" shown "${shown}")
  message(FATAL_ERROR "${FILE}: ${count} fused multiply-add instructions, for example:\n${shown}")
endif()
message(STATUS "${FILE}: no fused multiply-add")
