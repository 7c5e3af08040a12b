# `make package` (scripts/build-package.sh): the Debian packages kavo, kavo-webview, kavo-media and
# kavo-recognition
# from the install rules. Depends are the run-time libraries dpkg-shlibdeps finds in the program,
# and the programs and plug-ins it loads without linking them; Recommends are what the main path
# uses on most desktops; Suggests are the optional engines, each of which says when it is missing.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kavo")
set(CPACK_PACKAGE_CONTACT "Kavo developers <developers@kavo.app>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://kavo.app/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# Four packages: kavo itself; kavo-webview with the web engine's plug-in (the live view and the
# page previews), which kavo recommends; kavo-media with the sound and video plug-in (the voice
# features, clips and players) and kavo-recognition with the text and speech recognition plug-ins
# (and, through them, the engines' English data), which it suggests. Without them those features
# say so.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified webview media recognition)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME kavo)
set(CPACK_DEBIAN_WEBVIEW_PACKAGE_NAME kavo-webview)
set(CPACK_DEBIAN_WEBVIEW_PACKAGE_DEPENDS "kavo (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_MEDIA_PACKAGE_NAME kavo-media)
# Recording and playback go through GStreamer's plug-ins (the sound server's source and sink, WAV).
set(CPACK_DEBIAN_MEDIA_PACKAGE_DEPENDS "kavo (= ${PROJECT_VERSION}), gstreamer1.0-plugins-good")
set(CPACK_DEBIAN_MEDIA_PACKAGE_SUGGESTS "gstreamer1.0-plugins-bad")
set(CPACK_DEBIAN_RECOGNITION_PACKAGE_NAME kavo-recognition)
set(CPACK_DEBIAN_RECOGNITION_PACKAGE_DEPENDS "kavo (= ${PROJECT_VERSION})")
# The engines read English data of their own, which their libraries do not bring.
set(CPACK_DEBIAN_RECOGNITION_PACKAGE_RECOMMENDS "tesseract-ocr-eng, pocketsphinx-en-us")
# Each package's own synopsis (the first line) and description, in lines of at most 79 columns.
set(CPACK_DEBIAN_UNSPECIFIED_DESCRIPTION "AI agent that works on your own computer
Kavo is a desktop application for working with an AI agent that acts on
your own computer: tabbed conversations, a knowledge library, a notes vault,
a board of the agent's jobs, a dashboard and controls over what the agent
may do. It talks to any OpenAI-compatible model server, local or remote.")
set(CPACK_DEBIAN_WEBVIEW_DESCRIPTION "web views for Kavo (live view and page previews)
This package holds Kavo's plug-in for Qt WebEngine: the agent's live view
of a web page, and the previews of pages and video embeds among its
results. Kavo loads it the first time one of these views is shown; without
it they say that the web engine is not installed.")
set(CPACK_DEBIAN_MEDIA_DESCRIPTION "sound and video for Kavo (voice, clips and players)
This package holds Kavo's plug-in for Qt Multimedia: the microphone and the
spoken replies of voice sessions, voice notes, and the players of audio and
video clips. Kavo loads it the first time one of these is used; without it
they say that sound and video are not installed.")
set(CPACK_DEBIAN_RECOGNITION_DESCRIPTION "text and speech recognition for Kavo (OCR and dictation)
This package holds Kavo's plug-ins for Tesseract and PocketSphinx: the text
the agent reads from images, and the spoken words of dictation and voice
input, in English. Kavo loads them the first time one is used; without them
they say that text or speech recognition is not installed.")
# The backend's interpreter (its venv under ~/.kavo is made from it), the X11 and Wayland platform
# plug-ins, the pictures Qt reads through plug-ins, and the tool through which the backend keeps
# the settings' keys in the desktop's keyring.
# GIO, SQLite, libical, PAM and kissfft are loaded when first used, so dpkg-shlibdeps does not see them.
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_DEPENDS
    "python3 (>= 3.11), qt6-qpa-plugins, qt6-wayland, qt6-image-formats-plugins, libsecret-tools, libglib2.0-0, libsqlite3-0, libical3, libpam0g, libkissfft-float131")
# Packed relative relocations need glibc 2.36 (GLIBC_ABI_DT_RELR), which no symbol's version shows.
if(kavo_needs_glibc_relr)
  string(APPEND CPACK_DEBIAN_UNSPECIFIED_PACKAGE_DEPENDS ", libc6 (>= 2.36)")
endif()
# Recommended: the web views, the keyring for the accounts' secrets, the desktop portal (global
# shortcuts, screen capture and file pickers on Wayland), emoji and CJK glyphs in messages, notes
# and file names, the reading fonts, and the small tools the backend's first start may use.
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_RECOMMENDS
    "kavo-webview, gnome-keyring | kwalletmanager, xdg-desktop-portal, fonts-noto-color-emoji, fonts-noto-cjk, fonts-dejavu, fonts-liberation2, unzip, curl")
# Suggested: the optional engines (sound and voice, read-aloud, text and speech recognition, office
# previews, PDF text), each of which says when it is missing; and xdg-utils, which opens links in
# the browser: every Debian desktop installs it, and without it Kavo shows the address to copy.
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_SUGGESTS
    "xdg-utils, kavo-media, kavo-recognition, qt6-speech-speechd-plugin, speech-dispatcher, espeak-ng, poppler-utils, libreoffice-writer-nogui | libreoffice-writer, libreoffice-calc-nogui | libreoffice-calc, libreoffice-impress-nogui | libreoffice-impress")
# The backend's byte code is compiled at install and removed before the modules are. The menu's
# and the icon theme's caches are dpkg's triggers' work.
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/prerm)

# Each package's copyright and changelog (compressed as policy asks, without a time stamp).
set(kavo_debian_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
execute_process(COMMAND gzip -9nc ${CMAKE_CURRENT_LIST_DIR}/debian/changelog
                OUTPUT_FILE ${kavo_debian_changelog} COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${kavo_debian_changelog}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kavo)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${kavo_debian_changelog}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kavo-webview COMPONENT webview)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${kavo_debian_changelog}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kavo-media COMPONENT media)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${kavo_debian_changelog}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kavo-recognition COMPONENT recognition)

# The manual page: the options from the program's own "--help" (which needs no display), the
# description, files, environment and references from kavo.h2m.
find_program(KAVO_HELP2MAN help2man)
if(KAVO_HELP2MAN)
  set(kavo_manual ${CMAKE_BINARY_DIR}/packaging/kavo.1.gz)
  add_custom_command(OUTPUT ${kavo_manual}
    COMMAND env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ${KAVO_HELP2MAN} --no-info --section=1
            "--version-string=kavo ${PROJECT_VERSION}" "--name=AI agent that works on your own computer"
            --include=${CMAKE_CURRENT_LIST_DIR}/kavo.h2m --output=${CMAKE_BINARY_DIR}/packaging/kavo.1 $<TARGET_FILE:kavo>
    COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/packaging/kavo.1
    DEPENDS kavo ${CMAKE_CURRENT_LIST_DIR}/kavo.h2m VERBATIM)
  add_custom_target(kavo_manual ALL DEPENDS ${kavo_manual})
  install(FILES ${kavo_manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man missing: no manual page")
endif()
include(CPack)
