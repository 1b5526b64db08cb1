# The files a desktop and a package manager expect beside the program's folder: desktop entry,
# icon theme pictures, AppStream metainfo, manual pages, copyright and changelog. Built into
# build/packaging/ and installed by `make install`; `make deb` packs them with CPack.
set(TW_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}${PROJECT_VERSION_PATCH}")
set(TW_DEB_VERSION "${TW_VERSION}-1")
set(packaging_in ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_out ${CMAKE_BINARY_DIR}/packaging)
set(metainfo net.tamblewick.tamblewick.metainfo.xml)

configure_file(${packaging_in}/${metainfo} ${packaging_out}/${metainfo} @ONLY)
configure_file(${packaging_in}/changelog ${packaging_out}/changelog.Debian @ONLY)

find_program(GZIP_EXECUTABLE gzip REQUIRED)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)

foreach(page tamblewick.1 tamblewick-reg.1)
    configure_file(${packaging_in}/${page} ${packaging_out}/${page} @ONLY)
endforeach()

# Compressed without name or time stamp, so the same sources give the same bytes.
set(gzipped)
foreach(file tamblewick.1 tamblewick-reg.1 changelog.Debian)
    add_custom_command(
        OUTPUT ${packaging_out}/${file}.gz
        COMMAND ${GZIP_EXECUTABLE} -9nf -k ${file}
        WORKING_DIRECTORY ${packaging_out}
        DEPENDS ${packaging_out}/${file})
    list(APPEND gzipped ${packaging_out}/${file}.gz)
endforeach()

set(icon_svg ${PROJECT_SOURCE_DIR}/res/icons/app.svg)
set(icon_sizes 16 22 24 32 48 64 128 256)
set(icon_pngs)
foreach(size IN LISTS icon_sizes)
    set(png ${packaging_out}/icons/${size}x${size}/tamblewick.png)
    add_custom_command(
        OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_out}/icons/${size}x${size}
        COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${icon_svg}
        DEPENDS ${icon_svg})
    list(APPEND icon_pngs ${png})
endforeach()

# The AppStream screenshots, taken from the real window without a display: the archive list, the
# history of a real run over the archives the tool writes, and the settings dialog.
set(screenshots_out ${packaging_out}/screenshots)
set(screenshot_pngs)
foreach(name archive-list history settings)
    list(APPEND screenshot_pngs ${screenshots_out}/${name}.png ${screenshots_out}/${name}@2x.png)
endforeach()
# Every library the window loads at its start: one being linked would be reported missing in a
# message box that nobody answers.
set(screenshot_libraries)
foreach(library unzip32 unrar unacev2 un7z unpack)
    if(TARGET ${library})
        list(APPEND screenshot_libraries ${library})
    endif()
endforeach()
add_custom_command(
    OUTPUT ${screenshot_pngs}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:tw-screenshots>
            ${screenshots_out} ${packaging_out}/home
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=2
            $<TARGET_FILE:tw-screenshots> ${screenshots_out} ${packaging_out}/home
    DEPENDS tw-screenshots ${screenshot_libraries}
    COMMENT "Taking the screenshots")
add_custom_target(tw_packaging_files ALL DEPENDS ${gzipped} ${icon_pngs} ${screenshot_pngs})

install(FILES ${packaging_in}/net.tamblewick.tamblewick.desktop DESTINATION share/applications)
install(FILES ${packaging_out}/${metainfo} DESTINATION share/metainfo)
install(FILES ${icon_svg} DESTINATION share/icons/hicolor/scalable/apps RENAME tamblewick.svg)
foreach(size IN LISTS icon_sizes)
    install(FILES ${packaging_out}/icons/${size}x${size}/tamblewick.png
            DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${screenshot_pngs} DESTINATION share/tamblewick/screenshots)
install(FILES ${packaging_out}/tamblewick.1.gz ${packaging_out}/tamblewick-reg.1.gz
        DESTINATION share/man/man1)
install(FILES ${packaging_in}/copyright ${packaging_out}/changelog.Debian.gz
        DESTINATION share/doc/tamblewick)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tamblewick)
set(CPACK_PACKAGE_VERSION ${TW_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "The Tamblewick developers <support@tamblewick.net>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch archive-extraction manager for ZIP, JAR, RAR and ACE")
set(CPACK_PACKAGE_DESCRIPTION
    "Tamblewick collects archives in a list (drag and drop, Add Files, a recursive\n\
folder search, the command line) and extracts all of them in one run: ZIP and\n\
JAR, RAR (volume sets, self-extracting files) and ACE, with password prompts,\n\
an overwrite policy, exclusion masks, a history with a dated log and a batch\n\
mode.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${TW_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.tamblewick.net/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${TW_BIN_DIR})
# What the program loads by name at run time, which no linker records: the SVG icon plug-in,
# the font standing in for the design's Arial, and the icon theme for file-type icons.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, fonts-liberation2, adwaita-icon-theme")
# The window opens natively on a Wayland desktop with Qt's Wayland support, else through XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "desktop-file-utils, qt6-gtk-platformtheme, qt6-wayland")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE OFF)
include(CPack)
