# For an ARM target, fails the build of each given target if its machine code
# holds a fused multiply-add (vfma, vfms, vfnma, vfnms). The toolchain selects
# an FPU that has them, so only -ffp-contract=off keeps the compiler from
# contracting a*b + c. Before the targets are checked, a probe compiled with
# contraction allowed must show such an instruction, so that a check that
# finds nothing is known to be able to find something.
#
#   ondulo_check_no_fused_multiply_add(target...)
include_guard(GLOBAL)

set(ONDULO_FMA_PATTERN "[ \t](vfma|vfms|vfnma|vfnms)(\\.|[ \t])")

function(ondulo_check_no_fused_multiply_add)
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
    return()
  endif()
  if(NOT CMAKE_OBJDUMP)
    message(FATAL_ERROR "The check for fused multiply-adds needs objdump for the target")
  endif()

  if(NOT ONDULO_FMA_PROBE_DONE)
    set(probe_dir "${CMAKE_BINARY_DIR}/fma-probe")
    file(MAKE_DIRECTORY "${probe_dir}")
    file(WRITE "${probe_dir}/probe.cpp" "double probe(double a, double b, double c) { return a * b + c; }\n")
    separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
    execute_process(
      COMMAND "${CMAKE_CXX_COMPILER}" ${flags} -O2 -ffp-contract=fast -c probe.cpp -o probe.o
      WORKING_DIRECTORY "${probe_dir}" RESULT_VARIABLE compiled ERROR_VARIABLE compile_error)
    if(NOT compiled EQUAL 0)
      message(FATAL_ERROR "Cannot compile the fused multiply-add probe: ${compile_error}")
    endif()
    execute_process(COMMAND "${CMAKE_OBJDUMP}" -d probe.o
      WORKING_DIRECTORY "${probe_dir}" OUTPUT_VARIABLE listing)
    if(NOT listing MATCHES "${ONDULO_FMA_PATTERN}")
      message(FATAL_ERROR "The target flags (${CMAKE_CXX_FLAGS}) give no fused multiply-add even "
                          "with contraction allowed: the check would prove nothing")
    endif()
    set(ONDULO_FMA_PROBE_DONE ON CACHE INTERNAL "")
  endif()

  foreach(target IN LISTS ARGN)
    # Where the C library is linked in statically (ONDULO_STATIC_LIBC), an
    # executable holds its maths functions too, which may use fused
    # multiply-adds on purpose (an exact product as fma(x, x, -x*x)): there
    # the check reads the executable's own objects.
    get_target_property(type ${target} TYPE)
    if(ONDULO_STATIC_LIBC AND type STREQUAL "EXECUTABLE")
      set(files "$<TARGET_OBJECTS:${target}>")
    else()
      set(files "$<TARGET_FILE:${target}>")
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND "${CMAKE_COMMAND}" -DOBJDUMP=${CMAKE_OBJDUMP} "-DFILES=${files}"
              "-DPATTERN=${ONDULO_FMA_PATTERN}"
              -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/scan-fused-multiply-add.cmake"
      VERBATIM)
  endforeach()
endfunction()
