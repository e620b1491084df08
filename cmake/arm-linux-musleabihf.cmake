# Cross build for the target itself: ARMv7-A with VFPv4 and NEON, so that
# fused multiply-adds are available and only -ffp-contract=off keeps them out,
# hard float, the musl C library, linked statically. The compiler is
# zig's clang from the ziglang package on PyPI, with the musl and libc++ that
# zig builds for the target on first use and keeps in its cache, and musl's
# own maths functions from Debian's musl for armhf. Binaries run under
# qemu-arm.
#
#   cmake -S . -B build/musl-arm -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-musleabihf.cmake \
#         -DONDULO_ZIG=/path/to/site-packages/ziglang/zig \
#         -DONDULO_MUSL_MATH=/path/to/libmusl-math.a \
#         -DONDULO_MODULE=OFF -DONDULO_TESTS=ON
#   ctest --test-dir build/musl-arm
#
# tools/musl-arm.sh installs zig and musl's maths archive into the build tree
# and does all of this.
# ONDULO_ZIG_CACHE (default: zig-cache in the build tree) holds zig's cache:
# its musl and libc++ for the target take minutes to build the first time.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)

# The C library the build is for; the tests check it at run time and pick the
# golden table's column by it.
set(ONDULO_TARGET_LIBC musl)

set(ONDULO_ZIG_TARGET arm-linux-musleabihf)
# The features of the glibc build's -march=armv7-a -mfpu=neon-vfpv4. Not
# -mcpu=cortex_a7: for that processor clang never contracts, so the check for
# fused multiply-adds could not show that it finds one.
set(ONDULO_ZIG_CPU generic+v7a+vfp4+neon)

# try_compile projects read this file again, in a build tree of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ONDULO_ZIG ONDULO_ZIG_CACHE ONDULO_MUSL_MATH)
if(NOT ONDULO_ZIG)
  message(FATAL_ERROR "Set ONDULO_ZIG to the zig of the ziglang package "
                      "(tools/musl-arm.sh installs it into the build tree)")
endif()
# zig's C library is musl with some maths functions of zig's own (exp,
# hypot), which round differently from musl's. ONDULO_MUSL_MATH is an archive
# of musl's maths objects as Debian builds them for armhf
# (tools/libm/debian-musl.sh): linked into every program ahead of zig's C
# library, it makes every maths function musl's.
if(NOT ONDULO_MUSL_MATH OR NOT EXISTS "${ONDULO_MUSL_MATH}")
  message(FATAL_ERROR "Set ONDULO_MUSL_MATH to the archive of musl's maths functions "
                      "(tools/musl-arm.sh makes it with tools/libm/debian-musl.sh)")
endif()
if(NOT ONDULO_ZIG_CACHE)
  set(ONDULO_ZIG_CACHE "${CMAKE_BINARY_DIR}/zig-cache" CACHE PATH "zig's cache directory")
endif()

# CMake wants one program per tool, so each zig command gets a small script
# that also points zig at the cache in the build tree.
set(ONDULO_ZIG_WRAPPERS "${ONDULO_ZIG_CACHE}/wrappers")
foreach(tool IN ITEMS cc c++ ar ranlib)
  if(tool MATCHES "^c")
    set(arguments "${tool} -target ${ONDULO_ZIG_TARGET} -mcpu=${ONDULO_ZIG_CPU}")
  else()
    set(arguments "${tool}")
  endif()
  file(CONFIGURE OUTPUT "${ONDULO_ZIG_WRAPPERS}/${ONDULO_ZIG_TARGET}-${tool}" CONTENT
"#!/bin/sh
ZIG_GLOBAL_CACHE_DIR='${ONDULO_ZIG_CACHE}'
ZIG_LOCAL_CACHE_DIR='${ONDULO_ZIG_CACHE}'
export ZIG_GLOBAL_CACHE_DIR ZIG_LOCAL_CACHE_DIR
exec '${ONDULO_ZIG}' ${arguments} \"$@\"
" @ONLY)
  file(CHMOD "${ONDULO_ZIG_WRAPPERS}/${ONDULO_ZIG_TARGET}-${tool}"
       PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                   WORLD_READ WORLD_EXECUTE)
endforeach()
set(CMAKE_C_COMPILER "${ONDULO_ZIG_WRAPPERS}/${ONDULO_ZIG_TARGET}-cc")
set(CMAKE_CXX_COMPILER "${ONDULO_ZIG_WRAPPERS}/${ONDULO_ZIG_TARGET}-c++")
set(CMAKE_AR "${ONDULO_ZIG_WRAPPERS}/${ONDULO_ZIG_TARGET}-ar" CACHE FILEPATH "")
set(CMAKE_RANLIB "${ONDULO_ZIG_WRAPPERS}/${ONDULO_ZIG_TARGET}-ranlib" CACHE FILEPATH "")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# zig builds the target's musl, libc++ and compiler runtime on first use, for
# the optimisation mode and linkage of the link, and its cache keeps one musl:
# a link of another kind (CMake identifies the compiler by linking a program
# with the plain flags) builds musl again and leaves the other kind's stale,
# to be built again at its next link, a minute each time. So every link is
# static and optimised, the identification's too, and finds the runtime that
# tools/musl-arm.sh zig builds ahead; the checks of the compiler's ABI only
# compile. Compilations ignore -static.
set(ONDULO_ZIG_LINK_FLAGS "-O3 -static -Wno-unused-command-line-argument")
set(CMAKE_C_FLAGS_INIT "${ONDULO_ZIG_LINK_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${ONDULO_ZIG_LINK_FLAGS}")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# The linker takes a symbol from the first archive that defines it, and zig
# adds its C library after everything on the command line.
set(CMAKE_C_STANDARD_LIBRARIES "\"${ONDULO_MUSL_MATH}\"")
set(CMAKE_CXX_STANDARD_LIBRARIES "\"${ONDULO_MUSL_MATH}\"")
# The check for fused multiply-adds reads an executable's own objects: the C
# library and libc++ come with it, and are not this project's code. (zig's own
# hypot uses fused multiply-adds on purpose, for exact squares; musl's maths
# functions, built by Debian for VFPv3, which has none, do not.)
set(ONDULO_STATIC_LIBC ON)

# zig has no disassembler; any objdump that reads ARM code serves the check
# for fused multiply-adds.
find_program(ONDULO_ARM_OBJDUMP NAMES arm-linux-gnueabihf-objdump llvm-objdump REQUIRED)
set(CMAKE_OBJDUMP "${ONDULO_ARM_OBJDUMP}" CACHE FILEPATH "objdump for the target")

# Nothing of the host's: headers and libraries are zig's for the target.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The binaries are static: qemu-arm needs no library path.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)
