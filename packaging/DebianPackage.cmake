# The Debian package (scripts/package makes it): what CPack needs beyond the
# install rules, and the files Debian asks of every package.

# The manual page shows the version and date of the changelog's first entry.
configure_file(ashgrind.1 ashgrind.1 @ONLY)

# Debian wants these compressed, reproducibly (no name, no time stamp).
find_program(GZIP gzip)
foreach(source ${CMAKE_CURRENT_BINARY_DIR}/ashgrind.1 ${CMAKE_CURRENT_SOURCE_DIR}/changelog)
    get_filename_component(name ${source} NAME)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
    add_custom_command(OUTPUT ${compressed}
        COMMAND ${GZIP} -9nc ${source} > ${compressed}
        DEPENDS ${source}
        COMMENT "Compressing ${name}")
    list(APPEND compressed_docs ${compressed})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed_docs})
install(FILES copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ashgrind.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ashgrind)
set(CPACK_PACKAGE_VENDOR "The Ashgrind developers")
set(CPACK_PACKAGE_CONTACT "The Ashgrind developers <dev@ashgrind.org>")
set(CPACK_PACKAGE_VERSION ${ASHGRIND_PACKAGE_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file shredder with a Chinese interface")
# CPack puts the summary first and indents every line by one blank.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Ashgrind (文件粉碎器) collects files and folders in a list, by choosing them,
dropping them on its window or from the file manager's context menu, and
overwrites every checked file in place with zero bytes (seven times unless
set otherwise), flushing each pass to the disk, before it removes the file,
its name and the emptied folders.
.
It only ever shreds what was listed: names that lead elsewhere by the time
of the run, link targets and files another program holds open are left
alone, and the root, home and system folders cannot be listed.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
# Libraries from the binary; the faces it draws with and Qt's Chinese texts
# are read at run time, so no tool finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
file(STRINGS ${PROJECT_SOURCE_DIR}/scripts/font-packages font_packages)
list(JOIN font_packages ", " font_depends)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${font_depends}, qt6-translations-l10n")
# Native Wayland sessions without XWayland need Qt's Wayland plugin.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_STRIP_FILES ON)
# As Debian's own packages: the compiler's name and version (.comment) go with
# the symbols, and the data is compressed with xz.
set(ASHGRIND_OBJCOPY ${CMAKE_OBJCOPY})
configure_file(StripComment.cmake.in StripComment.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_BINARY_DIR}/StripComment.cmake)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
