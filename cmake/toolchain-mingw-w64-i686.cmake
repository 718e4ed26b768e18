# Cross-building the 32-bit Windows program (x86) on Debian with mingw-w64:
# the same settings as the 64-bit build, with the i686 tools and libraries
# (build-windows-deps/prefix-i686).
set(SL_MINGW_TRIPLET i686-w64-mingw32)
set(SL_MINGW_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-w64.cmake)
