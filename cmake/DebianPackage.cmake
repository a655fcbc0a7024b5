# The Debian package of the agent (cpack -G DEB): the agent under /opt/lumivo-remote-agent, a
# desktop file for the application menu and a system-wide XDG autostart entry. The agent's own
# per-user autostart entry has the same file name, so it replaces the system one instead of
# starting a second copy.
set(LUMIVO_DEB_PREFIX "/opt/lumivo-remote-agent")

configure_file(${PROJECT_SOURCE_DIR}/tools/release/lumivo-remote-agent.desktop.in
               ${PROJECT_BINARY_DIR}/deb/applications/lumivo-remote-agent.desktop @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/tools/release/lumivo-remote-agent-autostart.desktop.in
               ${PROJECT_BINARY_DIR}/deb/autostart/lumivo-remote-agent.desktop @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/deb/applications/lumivo-remote-agent.desktop
        DESTINATION /usr/share/applications COMPONENT desktop)
install(FILES ${PROJECT_BINARY_DIR}/deb/autostart/lumivo-remote-agent.desktop
        DESTINATION /etc/xdg/autostart COMPONENT desktop)
install(FILES ${PROJECT_SOURCE_DIR}/src/agent/ui/qml/tray_icon.png
        DESTINATION share/lumivo-remote-agent RENAME lumivo-remote-agent.png COMPONENT agent)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/release/install_linux.sh
        DESTINATION share/lumivo-remote-agent COMPONENT agent)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "lumivo-remote-agent")
set(CPACK_PACKAGE_VERSION "${LUMIVO_AGENT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Lumivo")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Lumivo Remote Agent: keeps exhibit and kiosk PCs managed")
set(CPACK_PACKAGING_INSTALL_PREFIX "${LUMIVO_DEB_PREFIX}")
set(CPACK_COMPONENTS_ALL agent desktop)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Lumivo <support@lumivo.app>")
set(CPACK_DEBIAN_PACKAGE_SECTION "admin")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the shared-library scan cannot see: QML modules loaded at run time, the fonts of the
# Korean console, and the tools the agent runs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-layouts, qml6-module-qtquick-window, qml6-module-qtquick-templates, qml6-module-qtqml-workerscript, qml6-module-qt-labs-platform, qml6-module-qtquick-dialogs, fonts-noto-cjk, fonts-material-design-icons-iconfont, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-nice, gstreamer1.0-x, unzip")
include(CPack)
