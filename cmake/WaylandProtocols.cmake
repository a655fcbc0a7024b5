# Client code for Wayland protocols, generated from their XML with wayland-scanner at build time:
# lumivo_wayland_protocols(TARGET xml...) adds each protocol's header and glue code to TARGET and
# puts the headers (named after the XML file, "<name>-client.h") on its include path.
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
pkg_check_modules(WAYLAND_PROTOCOLS REQUIRED wayland-protocols)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)

function(lumivo_wayland_protocols target)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols/${target})
  file(MAKE_DIRECTORY ${out})
  foreach(xml IN LISTS ARGN)
    get_filename_component(name ${xml} NAME_WE)
    add_custom_command(OUTPUT ${out}/${name}-client.h
                       COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${out}/${name}-client.h
                       DEPENDS ${xml} VERBATIM)
    add_custom_command(OUTPUT ${out}/${name}-protocol.c
                       COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${out}/${name}-protocol.c
                       DEPENDS ${xml} VERBATIM)
    target_sources(${target} PRIVATE ${out}/${name}-client.h ${out}/${name}-protocol.c)
  endforeach()
  target_include_directories(${target} PUBLIC ${out})
endfunction()
