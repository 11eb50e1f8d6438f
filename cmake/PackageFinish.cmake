# Run by cpack on the staged files, before it builds the package: strips the programs and the
# plug-ins as Debian ships them, and declares the libraries they load at run time.
#
# dpkg-shlibdeps sees only the libraries a binary links. JUCE opens the X11 libraries (the
# window) and JACK's (one of the two audio systems) by name when it needs them, so those names
# are read from the binaries' strings and each is traced to the package that holds it on this
# machine. JACK is recommended, not required: ALSA, which is linked, plays without it.
cmake_policy(VERSION 3.22)
set(_optional_libraries libjack.so.0)

set(_stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
file(GLOB_RECURSE _files LIST_DIRECTORIES false "${_stage}/*")

set(_loaded)
set(_linked)
foreach(_file IN LISTS _files)
    if(IS_SYMLINK "${_file}")
        continue()
    endif()
    file(READ "${_file}" _magic LIMIT 4 HEX)
    if(NOT _magic STREQUAL "7f454c46") # ELF
        continue()
    endif()

    # As Debian's own packages: no symbol tables or build notes; a library that is no program
    # carries no executable bit.
    if(_file MATCHES "\\.so$")
        execute_process(COMMAND strip --remove-section=.comment --remove-section=.note --strip-unneeded "${_file}"
                        RESULT_VARIABLE _rc)
        file(CHMOD "${_file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    else()
        execute_process(COMMAND strip --remove-section=.comment --remove-section=.note "${_file}"
                        RESULT_VARIABLE _rc)
    endif()
    if(NOT _rc EQUAL 0)
        message(FATAL_ERROR "strip failed on ${_file}")
    endif()

    file(STRINGS "${_file}" _names REGEX "^lib[A-Za-z0-9_+-]+\\.so\\.[0-9]+$")
    list(APPEND _loaded ${_names})
    # The libraries it links are dpkg-shlibdeps' to declare, with their versions.
    execute_process(COMMAND readelf --dynamic "${_file}" OUTPUT_VARIABLE _dynamic RESULT_VARIABLE _rc)
    string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]+\\]" _needed "${_dynamic}")
    foreach(_entry IN LISTS _needed)
        string(REGEX REPLACE ".*\\[(.+)\\]" "\\1" _entry "${_entry}")
        list(APPEND _linked "${_entry}")
    endforeach()
endforeach()
list(REMOVE_DUPLICATES _loaded)
if(_linked)
    list(REMOVE_ITEM _loaded ${_linked})
endif()
list(SORT _loaded)

set(_depends)
set(_recommends)
foreach(_soname IN LISTS _loaded)
    execute_process(COMMAND dpkg-query -S "*/${_soname}"
                    OUTPUT_VARIABLE _owners ERROR_QUIET RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
        message(FATAL_ERROR "No installed package holds ${_soname}, which the binaries name")
    endif()
    # "libx11-6:amd64: /usr/lib/x86_64-linux-gnu/libX11.so.6": the package that holds the
    # library itself in a library folder, not a development link or a copy elsewhere.
    string(REGEX MATCHALL "[^\n]+" _lines "${_owners}")
    set(_package "")
    foreach(_line IN LISTS _lines)
        if(_line MATCHES "^([a-z0-9.+-]+)(:[a-z0-9]+)?: /(usr/)?lib/[^/ ]+/${_soname}$")
            set(_package "${CMAKE_MATCH_1}")
            break()
        endif()
    endforeach()
    if(NOT _package)
        message(FATAL_ERROR "No library package holds ${_soname}:\n${_owners}")
    endif()
    if(_soname IN_LIST _optional_libraries)
        list(APPEND _recommends "${_package}")
    else()
        list(APPEND _depends "${_package}")
    endif()
endforeach()
list(REMOVE_DUPLICATES _depends)
list(REMOVE_DUPLICATES _recommends)

# Added to dpkg-shlibdeps' findings in the package's Depends.
string(REPLACE ";" ", " CPACK_DEBIAN_PACKAGE_DEPENDS "${_depends}")
string(REPLACE ";" ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS "${_recommends}")
message(STATUS "Loaded at run time: ${_loaded}")
