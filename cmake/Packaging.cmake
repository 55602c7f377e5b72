# What the Debian package ships beyond the targets: the pkg-config file, the host's manual page,
# the README with the Debian copyright and changelog files; and the CPack settings that make the
# package (`cpack -G DEB` in a release build: see the README).

# The pkg-config file names its prefix relative to its own folder, so that an installed tree
# works wherever it is copied to.
file(RELATIVE_PATH vs_pc_up ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" vs_pc_up "${vs_pc_up}")
set(VS_PC_PREFIX "\${pcfiledir}/${vs_pc_up}")
file(RELATIVE_PATH vs_pc_libdir ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH vs_pc_includedir ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
set(VS_PC_LIBDIR "\${prefix}/${vs_pc_libdir}")
set(VS_PC_INCLUDEDIR "\${prefix}/${vs_pc_includedir}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/vindrasollek.pc.in
    ${CMAKE_CURRENT_BINARY_DIR}/vindrasollek.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vindrasollek.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Debian wants manual pages and changelogs compressed, reproducibly (no name, no time stamp).
find_program(VS_GZIP gzip REQUIRED)
function(vs_gzip source output)
    add_custom_command(OUTPUT ${output}
        COMMAND ${VS_GZIP} -9 -n -c ${source} > ${output}
        DEPENDS ${source}
        VERBATIM)
endfunction()
set(vs_man_page ${CMAKE_CURRENT_BINARY_DIR}/vindrasollek.1.gz)
set(vs_changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
vs_gzip(${PROJECT_SOURCE_DIR}/tools/vindrasollek.1 ${vs_man_page})
vs_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${vs_changelog})
add_custom_target(vindrasollek_package_files ALL DEPENDS ${vs_man_page} ${vs_changelog})

install(FILES ${vs_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright
    ${vs_changelog} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vindrasollek)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vindrasollek)
set(CPACK_PACKAGE_VENDOR "The Vindrasollek developers")
set(CPACK_PACKAGE_CONTACT "Vindrasollek maintainers <maintainers@vindrasollek.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "check and convert CSV files of electronic deduction certificates")
set(CPACK_PACKAGE_DESCRIPTION "\
Vindrasollek checks the CSV files that financial institutions prepare and
converts them into the XML documents of Japanese electronic deduction
certificates: the annual report of a specific securities account and the
year-end balance certificate of a housing loan.
.
The package holds the component library with its COM-style interface, the
command-line host vindrasollek, the interface and client headers with a CMake
package and a pkg-config file, and the shipped definition files.")
# The package's files are installed under /usr whatever prefix the build tree installs into.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The host loads these at run time to render documents (show, the views of a report), so
# dpkg-shlibdeps, which reads what is linked, cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libxml2, libxslt1.1")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The loader's cache is refreshed by the ldconfig trigger; CPack also writes a postinst that calls
# ldconfig itself (lintian warns, harmlessly), but the postrm is our own.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/triggers ${PROJECT_SOURCE_DIR}/packaging/postrm)
include(CPack)
