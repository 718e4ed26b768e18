# Cross-building the Windows program on Debian with mingw-w64 (posix threads:
# the win32 thread model has no std::mutex in GCC 12), for 64-bit Windows, or
# for 32-bit Windows through toolchain-mingw-w64-i686.cmake. The libraries
# built for Windows by scripts/setup-windows.sh live under
# build-windows-deps/prefix (x86_64) and build-windows-deps/prefix-i686; the
# tests run under Wine through scripts/wine-run.sh.
if(NOT SL_MINGW_TRIPLET)
  set(SL_MINGW_TRIPLET x86_64-w64-mingw32)
  set(SL_MINGW_PROCESSOR x86_64)
endif()
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${SL_MINGW_PROCESSOR})

set(CMAKE_C_COMPILER ${SL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${SL_MINGW_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${SL_MINGW_TRIPLET}-objdump)

get_filename_component(sl_source_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(SL_MINGW_TRIPLET STREQUAL "i686-w64-mingw32")
  set(sl_prefix "${sl_source_dir}/build-windows-deps/prefix-i686")
else()
  set(sl_prefix "${sl_source_dir}/build-windows-deps/prefix")
endif()
set(SL_WINDOWS_PREFIX "${sl_prefix}" CACHE PATH "Libraries cross-built for Windows")
set(CMAKE_FIND_ROOT_PATH /usr/${SL_MINGW_TRIPLET} "${SL_WINDOWS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe: only system DLLs are imported.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR "${sl_source_dir}/scripts/wine-run.sh")
