# ONDULO_SANITIZE: every target of the build, the core, the tests and the
# module, with AddressSanitizer and UndefinedBehaviorSanitizer; any finding
# ends the process. Line tables (-g1) keep the reports readable: a report
# names files, lines and inlined frames; the types and variables of full debug
# information only a debugger reads, and they cost a quarter of the build. -O1 (after
# the build type's -O3, so it wins) is the level the sanitizers' own
# documentation advises: fewer accesses are optimised away than at -O3, the
# checked code still runs at a useful speed, and the build takes half the
# time (the test files, instrumented at -O3, took up to 30 s each).
option(ONDULO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(ONDULO_SANITIZE)
  set(ONDULO_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
                            -fno-omit-frame-pointer)
  add_compile_options(${ONDULO_SANITIZE_FLAGS} -g1 -O1)
  add_link_options(${ONDULO_SANITIZE_FLAGS})
endif()
