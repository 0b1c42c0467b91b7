# Toolchain for the i386 (32-bit x86) builds on an x86-64 Debian host: the
# host's gcc with -m32 and the :i386 multiarch -dev packages
# (scripts/install-deps-i386.sh installs them).
#
#   cmake -S . -B build/i386 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i386.cmake \
#         -DQV_I386_DEPS=build/i386-deps -DQV_BENCH=OFF
#
# QV_I386_DEPS (optional, also read from the environment) is the folder that
# scripts/install-deps-i386.sh fills with what Debian ships only as amd64
# binaries: gtest/ (GoogleTest built with -m32 from /usr/src/googletest),
# jdk/ (a 32-bit JDK, so that jlink makes a 32-bit test runtime and an
# in-process JVM can load into 32-bit programs) and lzma32 (Debian's i386
# lzma_alone).

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# SSE2 floating point: x87 keeps float intermediates at 80 bits, which moves
# the splash's alpha blending off by one from the x86-64 builds. (Every CPU a
# 32-bit JVM of today runs on has SSE2.)
# 64-bit file offsets and time: files past 2 GiB, folders on file systems
# with 64-bit inode numbers (readdir would fail with EOVERFLOW) and clocks
# past 2038. No library interface the project uses carries off_t or time_t.
set(qv_i386_flags "-m32 -msse2 -mfpmath=sse -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
set(CMAKE_C_FLAGS_INIT "${qv_i386_flags}")
set(CMAKE_CXX_FLAGS_INIT "${qv_i386_flags}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")

# Without this, pkg-config answers with the amd64 .pc files (libcurl first).
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

if(NOT QV_I386_DEPS AND DEFINED ENV{QV_I386_DEPS})
  set(QV_I386_DEPS "$ENV{QV_I386_DEPS}")
endif()
if(QV_I386_DEPS)
  get_filename_component(QV_I386_DEPS "${QV_I386_DEPS}" ABSOLUTE)
  # Passed on to try_compile projects, which read this file again.
  set(QV_I386_DEPS "${QV_I386_DEPS}" CACHE PATH "Folder made by scripts/install-deps-i386.sh")
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QV_I386_DEPS)
  if(EXISTS "${QV_I386_DEPS}/gtest")
    list(APPEND CMAKE_PREFIX_PATH "${QV_I386_DEPS}/gtest")
  endif()
  if(EXISTS "${QV_I386_DEPS}/jdk/bin/javac")
    # Preset the cache entries the project's find_program calls would fill,
    # so the whole build uses one 32-bit JDK.
    set(QV_JAVAC "${QV_I386_DEPS}/jdk/bin/javac" CACHE FILEPATH "javac of the 32-bit JDK")
    set(JAVAC "${QV_I386_DEPS}/jdk/bin/javac" CACHE FILEPATH "javac of the 32-bit JDK")
    set(JLINK "${QV_I386_DEPS}/jdk/bin/jlink" CACHE FILEPATH "jlink of the 32-bit JDK")
  endif()
  if(EXISTS "${QV_I386_DEPS}/lzma32")
    # The tests' LZMA tool, and the "lzma32" their packages carry, is then a
    # real i386 program.
    set(QV_LZMA_ALONE "${QV_I386_DEPS}/lzma32" CACHE FILEPATH "32-bit lzma_alone")
  endif()
endif()
