# ONDULO_SANITIZE: every target of the build, the core, the tests and the
# module, with AddressSanitizer and UndefinedBehaviorSanitizer; any finding
# ends the process. Debug information keeps the reports readable.
option(ONDULO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(ONDULO_SANITIZE)
  set(ONDULO_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
                            -fno-omit-frame-pointer)
  add_compile_options(${ONDULO_SANITIZE_FLAGS} -g)
  add_link_options(${ONDULO_SANITIZE_FLAGS})
endif()
