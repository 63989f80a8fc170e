# Cross build for s390x, a big-endian Linux, with Debian's cross compiler.
# The libraries the build links (libjpeg, libGL, GLU, freeglut, GoogleTest, stb)
# come from Debian's s390x packages unpacked into QMV_S390X_SYSROOT; the C and
# C++ runtime come with the cross compiler in /usr/s390x-linux-gnu. Programs
# run under qemu-user, so CTest and the build's own host programs work as usual.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/s390x.cmake -DQMV_S390X_SYSROOT=<dir> ...
# scripts/bigendian.sh prepares the sysroot and drives the whole run.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)

set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)

if(NOT QMV_S390X_SYSROOT)
  set(QMV_S390X_SYSROOT "$ENV{QMV_S390X_SYSROOT}")
endif()
if(NOT QMV_S390X_SYSROOT)
  message(FATAL_ERROR "Set QMV_S390X_SYSROOT to the unpacked s390x packages (scripts/bigendian.sh does)")
endif()
# try_compile projects re-read this file; hand the sysroot on to them.
set(ENV{QMV_S390X_SYSROOT} "${QMV_S390X_SYSROOT}")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QMV_S390X_SYSROOT)

set(sQmvLibDirs
  ${QMV_S390X_SYSROOT}/usr/lib/s390x-linux-gnu
  ${QMV_S390X_SYSROOT}/lib/s390x-linux-gnu)

set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu ${QMV_S390X_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The packages' headers come after the cross compiler's own, so its libc and
# libstdc++ headers win; jconfig.h lives in the multiarch folder.
set(sQmvIncludes
  "-idirafter ${QMV_S390X_SYSROOT}/usr/include/s390x-linux-gnu -idirafter ${QMV_S390X_SYSROOT}/usr/include")
set(CMAKE_C_FLAGS_INIT "${sQmvIncludes}")
set(CMAKE_CXX_FLAGS_INIT "${sQmvIncludes}")
# The shared libraries' own dependencies (libX11 behind libGL, ...) are found
# through rpath-link at link time and through LD_LIBRARY_PATH under qemu.
set(sQmvLinkFlags "")
foreach(dir ${sQmvLibDirs})
  string(APPEND sQmvLinkFlags " -L${dir} -Wl,-rpath-link,${dir}")
endforeach()
set(CMAKE_EXE_LINKER_FLAGS_INIT "${sQmvLinkFlags}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${sQmvLinkFlags}")

string(REPLACE ";" ":" sQmvLibPath "${sQmvLibDirs}")
set(CMAKE_CROSSCOMPILING_EMULATOR
  qemu-s390x -L /usr/s390x-linux-gnu -E LD_LIBRARY_PATH=${sQmvLibPath})

# pkg-config (FindGLUT asks it first) must see the s390x .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} "${QMV_S390X_SYSROOT}/usr/lib/s390x-linux-gnu/pkgconfig:${QMV_S390X_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${QMV_S390X_SYSROOT}")
