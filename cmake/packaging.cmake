# The Debian package: `cpack -G DEB` in the build folder writes
# ecoutel_<version>_<arch>.deb from the install rules.
set(CPACK_PACKAGE_NAME ecoutel)
set(CPACK_PACKAGE_CONTACT "Ecoutel <ecoutel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "entraînement de l’oreille pour violonistes")
set(CPACK_PACKAGE_DESCRIPTION "Ecoutel entraîne l’oreille à reconnaître les notes des cordes à vide du violon (Sol, Ré, La et Mi) jouées à différentes octaves.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ECOUTEL_WEB_ADDRESS}")
# The libraries (libpulse, libsndfile, libaubio for listening …) come from
# dpkg-shlibdeps; Qt's window-system plugins, Qt's French texts and the fonts
# that stand in for the layout's are loaded at run time, so nothing would
# find them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, fonts-liberation, fonts-dejavu-core")
# qt6-wayland gives a Wayland desktop (GNOME's default) a native window;
# without it the program needs XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse, qt6-wayland")

include(CPack)
