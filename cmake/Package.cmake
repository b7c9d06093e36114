# What `cmake --install` lays out beside the programs, and the Debian package that `cpack` makes of it (scripts/package).
# The programs find share/ from their own place, so any prefix will do.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(DIRECTORY ${VELLMORE_SHARE} DESTINATION share)
# The command that a user types: a link, so that the program's own name, which its restart and the camera program's check
# of its sender rely on, stays the one that runs.
file(CREATE_LINK KorviStudio ${CMAKE_BINARY_DIR}/vellmore-live SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/vellmore-live DESTINATION bin)
install(FILES resources/com.vellmore.live.desktop DESTINATION share/applications)
install(FILES resources/com.vellmore.live.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES resources/com.vellmore.live.xml DESTINATION share/mime/packages)

set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_NAME vellmore-live)
set(CPACK_PACKAGE_CONTACT "Vellmore Live")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Live-streaming and recording studio, in French")
set(CPACK_PACKAGE_DESCRIPTION "Composes cameras, screens, texts and web pages into scenes, mixes the sound,
and streams to several platforms at once, in landscape and in portrait.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)

# The libraries that are linked are found by themselves. These lists name what is loaded or started while running.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
string(JOIN ", " CPACK_DEBIAN_PACKAGE_DEPENDS
    qt6-qpa-plugins qt6-wayland qt6-image-formats-plugins qt6-translations-l10n libqt6webenginecore6-bin
    pipewire "wireplumber | pipewire-media-session"
    fonts-inter fonts-noto-color-emoji fonts-dejavu-core ca-certificates xdg-utils)
# Without one of these the studio runs, and says what is missing.
string(JOIN ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gnome-keyring | libkf5wallet-bin | keepassxc" xdg-desktop-portal pipewire-pulse at-spi2-core
    hunspell-fr-classical hunspell-en-us python3-grammalecte
    apertium apertium-fr-es apertium-fra-cat apertium-eng-cat apertium-eng-spa apertium-spa-ita apertium-es-pt)
string(JOIN ", " CPACK_DEBIAN_PACKAGE_SUGGESTS pipewire-jack va-driver-all x42-plugins)
include(CPack)
