# The Debian package of the agent (cpack -G DEB): the agent's install tree under
# /opt/lumivo-remote-agent (the tree its self-update and update packages use), with what an
# administrator looks for in the usual places: the commands in /usr/bin, their manual pages, the
# bash completion, /usr/share/doc, a desktop file for the application menu and a system-wide XDG
# autostart entry. The agent's own per-user autostart entry has the same file name, so it replaces
# the system one instead of starting a second copy. The components outside the agent's tree
# (desktop, system) write to absolute paths: install into a prefix of one's own with
# `--component agent` (and `cli`, `cli-docs` for lumivoctl).
set(LUMIVO_DEB_PREFIX "/opt/lumivo-remote-agent")
set(LUMIVO_DEB_NAME "lumivo-remote-agent")
set(LUMIVO_DEB_MAINTAINER "Lumivo <support@lumivo.app>")
set(LUMIVO_DEB_SOURCE ${PROJECT_SOURCE_DIR}/tools/release/debian)
set(LUMIVO_DEB_STAGE ${PROJECT_BINARY_DIR}/deb)
string(TIMESTAMP LUMIVO_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

configure_file(${PROJECT_SOURCE_DIR}/tools/release/lumivo-remote-agent.desktop.in
               ${LUMIVO_DEB_STAGE}/applications/lumivo-remote-agent.desktop @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/tools/release/lumivo-remote-agent-autostart.desktop.in
               ${LUMIVO_DEB_STAGE}/autostart/lumivo-remote-agent.desktop @ONLY)
configure_file(${LUMIVO_DEB_SOURCE}/lumivo-remote-agent.1.in ${LUMIVO_DEB_STAGE}/lumivo-remote-agent.1 @ONLY)
configure_file(${LUMIVO_DEB_SOURCE}/changelog.in ${LUMIVO_DEB_STAGE}/changelog.Debian @ONLY)
install(FILES ${LUMIVO_DEB_STAGE}/applications/lumivo-remote-agent.desktop
        DESTINATION /usr/share/applications COMPONENT desktop)
install(FILES ${LUMIVO_DEB_STAGE}/autostart/lumivo-remote-agent.desktop
        DESTINATION /etc/xdg/autostart COMPONENT desktop)
install(FILES ${PROJECT_SOURCE_DIR}/src/agent/ui/qml/tray_icon.png
        DESTINATION share/lumivo-remote-agent RENAME lumivo-remote-agent.png COMPONENT agent)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/release/install_linux.sh
        DESTINATION share/lumivo-remote-agent COMPONENT agent)

# Manual pages and the changelog compressed the way Debian keeps them (no name or time in the gzip
# header, so a rebuild gives the same bytes).
set(LUMIVO_DEB_GZIPPED ${LUMIVO_DEB_STAGE}/lumivo-remote-agent.1.gz ${LUMIVO_DEB_STAGE}/lumivoctl.1.gz
                       ${LUMIVO_DEB_STAGE}/changelog.Debian.gz)
add_custom_command(
  OUTPUT ${LUMIVO_DEB_GZIPPED}
  COMMAND gzip -9nc ${LUMIVO_DEB_STAGE}/lumivo-remote-agent.1 > ${LUMIVO_DEB_STAGE}/lumivo-remote-agent.1.gz
  COMMAND gzip -9nc ${LUMIVOCTL_MANUAL} > ${LUMIVO_DEB_STAGE}/lumivoctl.1.gz
  COMMAND gzip -9nc ${LUMIVO_DEB_STAGE}/changelog.Debian > ${LUMIVO_DEB_STAGE}/changelog.Debian.gz
  DEPENDS ${LUMIVO_DEB_STAGE}/lumivo-remote-agent.1 ${LUMIVOCTL_MANUAL} ${LUMIVO_DEB_STAGE}/changelog.Debian
  COMMENT "Debian package documents")
add_custom_target(lumivo_deb_docs ALL DEPENDS ${LUMIVO_DEB_GZIPPED})
add_dependencies(lumivo_deb_docs lumivoctl_docs)
# The commands on PATH point into the agent's tree.
file(MAKE_DIRECTORY ${LUMIVO_DEB_STAGE}/bin)
foreach(command lumivo-remote-agent lumivoctl)
  file(CREATE_LINK ${LUMIVO_DEB_PREFIX}/bin/${command} ${LUMIVO_DEB_STAGE}/bin/${command} SYMBOLIC)
endforeach()
install(FILES ${LUMIVO_DEB_STAGE}/bin/lumivo-remote-agent ${LUMIVO_DEB_STAGE}/bin/lumivoctl
        DESTINATION /usr/bin COMPONENT system)
install(FILES ${LUMIVO_DEB_STAGE}/lumivo-remote-agent.1.gz ${LUMIVO_DEB_STAGE}/lumivoctl.1.gz
        DESTINATION /usr/share/man/man1 COMPONENT system)
install(FILES ${LUMIVOCTL_COMPLETION} DESTINATION /usr/share/bash-completion/completions RENAME lumivoctl
        COMPONENT system)
install(FILES ${LUMIVO_DEB_SOURCE}/copyright ${LUMIVO_DEB_STAGE}/changelog.Debian.gz
        DESTINATION /usr/share/doc/${LUMIVO_DEB_NAME} COMPONENT system)
install(FILES ${LUMIVO_DEB_SOURCE}/lintian-overrides DESTINATION /usr/share/lintian/overrides
        RENAME ${LUMIVO_DEB_NAME} COMPONENT system)

# cpack packs what is built and never starts a build of its own (CI packs the tested build while
# nothing else may run ninja in it; release.sh builds what the package holds first).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "${LUMIVO_DEB_NAME}")
set(CPACK_PACKAGE_VERSION "${LUMIVO_AGENT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Lumivo")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "on-site agent that keeps exhibit and kiosk PCs managed")
# The synopsis is the summary; these lines follow it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Pairs with the management server, reports heartbeats and a health
report, takes commands over HTTP polling, a relay WebSocket and a
token-protected LAN HTTP API, shows the screen and injects the
controller's input after the site's consent. lumivoctl speaks to an
agent's LAN API.")
set(CPACK_PACKAGING_INSTALL_PREFIX "${LUMIVO_DEB_PREFIX}")
# One package with every component the default install has (lumivoctl's prefix-only documents are
# EXCLUDE_FROM_ALL).
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LUMIVO_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "admin")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${LUMIVO_DEB_PREFIX}/lib")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${LUMIVO_DEB_SOURCE}/postinst ${LUMIVO_DEB_SOURCE}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# What the shared-library scan cannot see: QML modules loaded at run time, the fonts of the
# Korean console, and the tools the agent runs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-layouts, qml6-module-qtquick-window, qml6-module-qtquick-templates, qml6-module-qtqml-workerscript, qml6-module-qt-labs-platform, qml6-module-qtquick-dialogs, fonts-noto-cjk, fonts-material-design-icons-iconfont, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-nice, gstreamer1.0-x, unzip, x11-xserver-utils, libcap2-bin")
include(CPack)
