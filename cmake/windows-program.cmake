# The resources of the Windows program: its own manifest (UTF-8 code page,
# common controls 6, DPI awareness), the icon drawn once for both platforms
# (data/icons/sitemap-links.svg, rendered by rsvg-convert and packed by
# icotool at build time) and its version information; the same icon and
# version information for the command-line program. Every manifest names the
# architecture of the build (amd64 or x86), which Windows checks.
set(sl_resources ${CMAKE_BINARY_DIR}/windows-resources)
set(SL_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
set(SL_VERSION_FOUR "${PROJECT_VERSION}.0")
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(SL_MANIFEST_ARCH x86)
else()
  set(SL_MANIFEST_ARCH amd64)
endif()
configure_file(${CMAKE_SOURCE_DIR}/src/app/windows/utf8.manifest ${sl_resources}/utf8.manifest
               @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/src/app/windows/utf8.rc.in ${sl_resources}/utf8.rc @ONLY)

if(NOT TARGET sitemap-links)
  return()
endif()

find_program(SL_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(SL_ICOTOOL icotool REQUIRED)

set(sl_icon_source ${CMAKE_SOURCE_DIR}/data/icons/sitemap-links.svg)
set(sl_icon_sizes 16 20 24 32 40 48 64 256)
set(sl_icon_pngs "")
foreach(size IN LISTS sl_icon_sizes)
  set(png ${sl_resources}/icon-${size}.png)
  add_custom_command(OUTPUT ${png}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${sl_resources}
                     COMMAND ${SL_RSVG_CONVERT} -w ${size} -h ${size} ${sl_icon_source} -o ${png}
                     DEPENDS ${sl_icon_source} VERBATIM)
  list(APPEND sl_icon_pngs ${png})
endforeach()
# The largest size is stored compressed (PNG inside the .ico), as Windows expects.
list(POP_BACK sl_icon_pngs sl_icon_large)
add_custom_command(OUTPUT ${sl_resources}/sitemap-links.ico
                   COMMAND ${SL_ICOTOOL} -c -o ${sl_resources}/sitemap-links.ico ${sl_icon_pngs}
                           -r ${sl_icon_large}
                   DEPENDS ${sl_icon_pngs} ${sl_icon_large} VERBATIM)

configure_file(${CMAKE_SOURCE_DIR}/src/app/windows/sitemap-links.manifest
               ${sl_resources}/sitemap-links.manifest @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/src/app/windows/sitemap-links.rc.in
               ${sl_resources}/sitemap-links.rc @ONLY)
# The program's target lives in another folder: a target of this one makes the
# icon first, and the resource script is compiled again when it changes.
add_custom_target(sl_windows_resources DEPENDS ${sl_resources}/sitemap-links.ico)
add_dependencies(sitemap-links sl_windows_resources)
set_source_files_properties(${sl_resources}/sitemap-links.rc PROPERTIES
  OBJECT_DEPENDS "${sl_resources}/sitemap-links.ico;${sl_resources}/sitemap-links.manifest")
target_sources(sitemap-links PRIVATE ${sl_resources}/sitemap-links.rc)
set_property(TARGET sitemap-links PROPERTY SL_OWN_MANIFEST TRUE)

# The command-line program: the icon and its own version information, with
# the UTF-8 manifest every program gets.
if(TARGET sitemap-links-cli)
  configure_file(${CMAKE_SOURCE_DIR}/src/cli/windows/sitemap-links-cli.rc.in
                 ${sl_resources}/sitemap-links-cli.rc @ONLY)
  add_dependencies(sitemap-links-cli sl_windows_resources)
  set_source_files_properties(${sl_resources}/sitemap-links-cli.rc PROPERTIES
    OBJECT_DEPENDS "${sl_resources}/sitemap-links.ico")
  target_sources(sitemap-links-cli PRIVATE ${sl_resources}/sitemap-links-cli.rc)
endif()

# For the tests: the program as a Windows before 10 1903 runs it, which ignores
# the manifest's UTF-8 code page: the same program with a manifest without it,
# so that the tests see it under the ANSI code page of the locale (936, 1252).
if(SL_BUILD_TESTS)
  file(READ ${sl_resources}/sitemap-links.manifest sl_manifest)
  string(REGEX REPLACE "[^\n]*<activeCodePage[^\n]*\n" "" sl_manifest "${sl_manifest}")
  if(sl_manifest MATCHES "activeCodePage")
    message(FATAL_ERROR "the manifest without the UTF-8 code page still names it")
  endif()
  file(GENERATE OUTPUT ${sl_resources}/sitemap-links-ansi.manifest CONTENT "${sl_manifest}")
  file(READ ${sl_resources}/sitemap-links.rc sl_rc)
  string(REPLACE "sitemap-links.manifest" "sitemap-links-ansi.manifest" sl_rc "${sl_rc}")
  file(GENERATE OUTPUT ${sl_resources}/sitemap-links-ansi.rc CONTENT "${sl_rc}")
  add_executable(sitemap-links-ansi WIN32 ${CMAKE_SOURCE_DIR}/src/app/main.cpp
                                          ${sl_resources}/sitemap-links-ansi.rc)
  target_link_libraries(sitemap-links-ansi PRIVATE sl_app sl_app_window sl_warnings)
  add_dependencies(sitemap-links-ansi sl_windows_resources)
  set_source_files_properties(${sl_resources}/sitemap-links-ansi.rc PROPERTIES
    OBJECT_DEPENDS "${sl_resources}/sitemap-links.ico;${sl_resources}/sitemap-links-ansi.manifest")
  set_property(TARGET sitemap-links-ansi PROPERTY SL_OWN_MANIFEST TRUE)
endif()
