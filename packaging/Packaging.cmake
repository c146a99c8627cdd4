# The Debian package (cmake --build BUILD --target package, or tools/package.sh): every
# program, the add-in library and its header, the data, pages and completions that the
# install rules name. Its dependencies are computed from the binaries by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Talvix maintainers <maintainers@talvix.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bring-up tools for the wireless chips of evaluation boards")
# The summary is the first line; CPack indents the rest, which must stay within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Corvane updates the external flash of a Bluetooth controller board (and
loads its RAM) over a serial port with HCI commands, over a bit-banged JTAG
cable on a parallel port or any adapter through OpenOCD, or writes the
commands as a script. Trellon turns binary Bluetooth scripts into C arrays,
tester scripts or byte lists. ZeltoTrace receives a WLAN driver's trace lines
over TCP, shown by the logger zelto-logger. Simulated boards and targets let
every path be tried without hardware.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion, openocd")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "lnav, jq, srecord")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# Debian's documentation files: the copyright and, compressed, the changelog.
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
    COMMAND gzip -9nc ${CMAKE_CURRENT_LIST_DIR}/changelog > ${changelog}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog)
add_custom_target(package_changelog ALL DEPENDS ${changelog})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${changelog} DESTINATION ${doc_dir})

# The files under /etc are the user's to change; dpkg keeps their changes.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Everything a plain install puts, and what only the package puts (files under /etc).
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/;${CMAKE_BINARY_DIR};${PROJECT_NAME};package_only;/")

include(CPack)
