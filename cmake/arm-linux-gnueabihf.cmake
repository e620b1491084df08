# Cross build for the 32-bit ARM target: ARMv7-A, hard-float, with an FPU
# that has fused multiply-add (VFPv4), so that the check for fused
# instructions in the objects means something: only -ffp-contract=off keeps
# them out. Binaries run under qemu-arm with Debian's armhf libraries.
#
#   cmake -S . -B build/arm -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake \
#         -DONDULO_MODULE=OFF -DONDULO_TESTS=ON
#   ctest --test-dir build/arm
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)

set(ONDULO_ARM_TRIPLE arm-linux-gnueabihf)
# The C library the build is for; the tests check it at run time and pick the
# golden table's column by it.
set(ONDULO_TARGET_LIBC glibc)
set(CMAKE_C_COMPILER ${ONDULO_ARM_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ONDULO_ARM_TRIPLE}-g++)
set(CMAKE_OBJDUMP ${ONDULO_ARM_TRIPLE}-objdump CACHE FILEPATH "objdump for the target")

# -Wno-psabi: the notes on the argument passing that changed in GCC 7.1 only
# concern linking with objects of older compilers.
set(ONDULO_ARM_FLAGS "-march=armv7-a -mfpu=neon-vfpv4 -mfloat-abi=hard -Wno-psabi")
set(CMAKE_C_FLAGS_INIT "${ONDULO_ARM_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${ONDULO_ARM_FLAGS}")

set(ONDULO_ARM_SYSROOT /usr/${ONDULO_ARM_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${ONDULO_ARM_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest and test discovery run the target's binaries through the emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L ${ONDULO_ARM_SYSROOT})
