# `make package` (or `cpack` in the build folder): a Debian package from the install rules.
# Depends are the run-time libraries dpkg-shlibdeps finds in the program, and the programs and
# plug-ins it loads without linking them; Recommends are what only some features use.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kavo")
set(CPACK_PACKAGE_CONTACT "Kavo developers <kavo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "AI agent that works on your own computer")
set(CPACK_PACKAGE_DESCRIPTION "Kavo is a desktop application for working with an AI agent that acts on your own \
computer: tabbed conversations, a knowledge library, a notes vault, a board of the agent's jobs, a dashboard \
and controls over what the agent may do. It talks to any OpenAI-compatible model server, local or remote.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Two packages: kavo itself, and kavo-webview with the web engine's plug-in (the live view and the
# page previews), which kavo recommends: without it those views say the engine is not installed.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified webview)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME kavo)
set(CPACK_DEBIAN_WEBVIEW_PACKAGE_NAME kavo-webview)
set(CPACK_DEBIAN_WEBVIEW_PACKAGE_DEPENDS "kavo (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_WEBVIEW_DESCRIPTION "Kavo's web views (the live view and page previews) in Qt WebEngine.")
# The backend's interpreter (its venv under ~/.kavo is made from it), the Wayland platform
# plug-in, the pictures Qt reads through plug-ins, audio recording and playback, and the tool
# through which the backend keeps the settings' keys in the desktop's keyring.
# GIO, SQLite and libical are loaded when first used, so dpkg-shlibdeps does not see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "python3 (>= 3.11), qt6-wayland, qt6-image-formats-plugins, gstreamer1.0-plugins-good, xdg-utils, libsecret-tools, libglib2.0-0, libsqlite3-0, libical3")
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_RECOMMENDS
    "kavo-webview, gnome-keyring | kwalletmanager, xdg-desktop-portal, qt6-speech-speechd-plugin, speech-dispatcher, espeak-ng, pocketsphinx-en-us, tesseract-ocr-eng, gstreamer1.0-plugins-bad, libreoffice-writer-nogui | libreoffice-writer, libreoffice-calc-nogui | libreoffice-calc, libreoffice-impress-nogui | libreoffice-impress, poppler-utils, fonts-dejavu, fonts-liberation2, unzip, curl")
# The menu sees the new entry and icon at once.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
