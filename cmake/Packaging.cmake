# What a desktop and a Debian package need beside the programs and the bundles: the desktop
# entry, the icons, the AppStream metadata, both manual pages, the copyright file and the
# changelog; then CPack's DEB generator, which ./scripts/package runs in a build configured
# with MOLVANE_PACKAGE.
set(MOLVANE_APP_ID example.molvane.tindrel)
set(MOLVANE_PACKAGE_NAME molvane-tindrel)
set(_packaging_src "${CMAKE_CURRENT_SOURCE_DIR}/packaging")
set(_packaging_out "${CMAKE_CURRENT_BINARY_DIR}/packaging")

# The changelog is the record of releases: its newest entry names this version, and its date is
# the release date the metadata and the application's manual page show.
file(STRINGS "${_packaging_src}/changelog" _changelog)
list(GET _changelog 0 _newest)
string(REGEX MATCH "^${MOLVANE_PACKAGE_NAME} \\(([^)]+)\\)" _ "${_newest}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    if(MOLVANE_PACKAGE)
        set(_severity FATAL_ERROR)
    else()
        set(_severity WARNING)
    endif()
    message(${_severity} "packaging/changelog: the newest entry is '${CMAKE_MATCH_1}', the project is ${PROJECT_VERSION}: add an entry for this version")
endif()
set(MOLVANE_RELEASE_DATE "")
foreach(_line IN LISTS _changelog)
    if(_line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
        set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
        list(FIND _months "${CMAKE_MATCH_2}" _month)
        math(EXPR _month "${_month} + 1")
        math(EXPR _day "${CMAKE_MATCH_1}")
        set(_year "${CMAKE_MATCH_3}")
        foreach(_part _month _day)
            if(${_part} LESS 10)
                set(${_part} "0${${_part}}")
            endif()
        endforeach()
        set(MOLVANE_RELEASE_DATE "${_year}-${_month}-${_day}")
        break()
    endif()
endforeach()
if(NOT MOLVANE_RELEASE_DATE)
    message(FATAL_ERROR "packaging/changelog: the newest entry has no trailer line with its date")
endif()

configure_file("${_packaging_src}/${MOLVANE_APP_ID}.metainfo.xml.in"
               "${_packaging_out}/${MOLVANE_APP_ID}.metainfo.xml" @ONLY)
configure_file("${_packaging_src}/molvane-tindrel.1.in" "${_packaging_out}/molvane-tindrel.1" @ONLY)

# Manual pages and the changelog are compressed as Debian keeps them (gzip -9n: no name, no time).
find_program(MOLVANE_GZIP gzip REQUIRED)
set(_compressed "${_packaging_out}/molvane-tindrel.1.gz" "${_packaging_out}/changelog.gz")
add_custom_command(OUTPUT "${_packaging_out}/molvane-tindrel.1.gz"
    COMMAND "${MOLVANE_GZIP}" -9nf -k "${_packaging_out}/molvane-tindrel.1"
    DEPENDS "${_packaging_out}/molvane-tindrel.1")
add_custom_command(OUTPUT "${_packaging_out}/changelog.gz"
    COMMAND "${MOLVANE_GZIP}" -9n -c "${_packaging_src}/changelog" > "${_packaging_out}/changelog.gz"
    DEPENDS "${_packaging_src}/changelog")

# molvane-render's page is made from its own --help and --version, so it never drifts from them.
find_program(MOLVANE_HELP2MAN help2man)
if(MOLVANE_HELP2MAN)
    add_custom_command(OUTPUT "${_packaging_out}/molvane-render.1.gz"
        COMMAND "${MOLVANE_HELP2MAN}" --no-info --section 1
                --name "render audio files through the Molvane Tindrel effect"
                --include "${_packaging_src}/molvane-render.h2m"
                --output "${_packaging_out}/molvane-render.1" "$<TARGET_FILE:molvane-render>"
        COMMAND "${MOLVANE_GZIP}" -9nf "${_packaging_out}/molvane-render.1"
        DEPENDS molvane-render "${_packaging_src}/molvane-render.h2m")
    list(APPEND _compressed "${_packaging_out}/molvane-render.1.gz")
elseif(MOLVANE_PACKAGE)
    message(FATAL_ERROR "help2man is missing: it writes molvane-render's manual page (./scripts/package installs it)")
else()
    message(STATUS "molvane-render's manual page left out: help2man is missing")
endif()
add_custom_target(MolvaneDesktopFiles ALL DEPENDS ${_compressed})

install(FILES "${_packaging_src}/${MOLVANE_APP_ID}.desktop" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/applications")
install(FILES "${_packaging_out}/${MOLVANE_APP_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/metainfo")
install(DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/resources/icons/hicolor" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/icons")
install(FILES "${_packaging_out}/molvane-tindrel.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
if(MOLVANE_HELP2MAN)
    install(FILES "${_packaging_out}/molvane-render.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endif()
install(FILES "${_packaging_src}/copyright" "${_packaging_out}/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${MOLVANE_PACKAGE_NAME}")

# The Debian package: cpack -G DEB in a build configured with -DMOLVANE_PACKAGE=ON and the
# prefix /usr (./scripts/package does both).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${MOLVANE_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR Molvane)
set(CPACK_PACKAGE_CONTACT "Molvane <packages@molvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "creative stereo audio effect: VST3 and LV2 plug-ins, application")
set(CPACK_PACKAGE_DESCRIPTION [=[
Molvane Tindrel plays your sound through six effect stages in an order you
choose by drag and drop: grains of the last two seconds, a flanger-like sweep,
a bit and sample-rate crusher, a fuzz, a stutter that loops on the beat, and a
frozen, shimmering cloud. Every stage is level-matched. A seeded random
animator, the Squirrel, nudges their controls and swaps, mutes and reshuffles
them, on your beat or at its own pace; four scenes hold whole sounds, and a
morph glides between them.

This package holds the VST3 and LV2 plug-ins, the standalone application for
JACK or ALSA, and molvane-render, which runs audio files through the effect.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://molvane.example")
# Dependencies come from what the binaries link (dpkg-shlibdeps) and what they load at run time
# (cmake/PackageFinish.cmake).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_SOURCE_DIR}/cmake/PackageFinish.cmake")
set(CPACK_OUTPUT_FILE_PREFIX "${CMAKE_CURRENT_BINARY_DIR}/packages")
include(CPack)
