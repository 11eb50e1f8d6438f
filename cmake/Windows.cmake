# The Windows build: the VST3 and the standalone application, cross-built with MinGW-w64
# (scripts/build-windows, cmake/mingw-w64-x86_64.cmake), the NSIS installer and a zip of both,
# and the tests that run them under Wine (tests/windows). Included by the top-level CMakeLists
# when the target is Windows; the renderer, the screenshot program, the LV2 plug-in, the install
# rules and the Linux tests stay Linux only.

# Static libraries only, so the outputs import nothing but Windows' own DLLs: no MinGW runtime,
# no zlib1.dll or libpng16.dll to ship beside them. Release builds are stripped: the static
# runtime's debugging sections would otherwise add some 5 MB to each.
add_link_options(-static $<$<CONFIG:Release>:-s>)
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# Debian's JUCE has no copies of zlib, libpng and libjpeg of its own; on Linux its modules link
# the system's. Here they link the static Windows builds scripts/build-windows makes.
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
target_link_libraries(juce_core INTERFACE ZLIB::ZLIB)
target_link_libraries(juce_graphics INTERFACE PNG::PNG JPEG::JPEG)

# JUCE's FLAC and Ogg Vorbis formats need those libraries built for Windows too; the plug-in
# reads and writes no audio files, so the formats are left out.
add_compile_definitions(JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)
# The plug-in links PkgConfig::CODECS, the Linux build's FLAC and Vorbis libraries: nothing here.
add_library(PkgConfig::CODECS INTERFACE IMPORTED)

get_filename_component(MOLVANE_WINDOWS_DIR "${CMAKE_CURRENT_LIST_DIR}/../windows" ABSOLUTE)

# molvane_windows_icon(): the application's icon, made from the desktop icon's PNGs into one
# Windows icon file and compiled into MolvaneTindrel.exe, so Explorer, the Start menu and the
# taskbar show the Squirrel. (JUCE's own ICON_BIG would also give the VST3 bundle a folder icon,
# which its build marks with Windows' attrib command, not found on the machine that cross-builds.)
function(molvane_windows_icon)
    find_program(MOLVANE_CONVERT convert REQUIRED)
    set(icons "${CMAKE_SOURCE_DIR}/resources/icons/hicolor")
    set(pngs)
    foreach(size 16 24 32 48 64 256)
        list(APPEND pngs "${icons}/${size}x${size}/apps/example.molvane.tindrel.png")
    endforeach()
    set(ico "${CMAKE_BINARY_DIR}/MolvaneTindrel.ico")
    add_custom_command(OUTPUT "${ico}"
        COMMAND "${MOLVANE_CONVERT}" ${pngs} "${ico}"
        DEPENDS ${pngs}
        COMMENT "Making the application's icon MolvaneTindrel.ico"
        VERBATIM)
    set(rc "${CMAKE_BINARY_DIR}/MolvaneTindrelIcon.rc")
    file(WRITE "${rc}" "1 ICON \"${ico}\"\n")
    set_source_files_properties("${rc}" PROPERTIES OBJECT_DEPENDS "${ico}")
    target_sources(MolvaneTindrel_Standalone PRIVATE "${rc}")
    set(MOLVANE_WINDOWS_ICON "${ico}" PARENT_SCOPE)
endfunction()

# molvane_windows_packages(): the installer and the zip, made from the built VST3 bundle and
# standalone application by `cmake --build <folder>` with everything else.
function(molvane_windows_packages)
    find_program(MAKENSIS makensis REQUIRED)
    find_program(ZIP_PROGRAM zip REQUIRED)
    get_target_property(artefacts MolvaneTindrel LIBRARY_OUTPUT_DIRECTORY)
    get_target_property(product MolvaneTindrel JUCE_PRODUCT_NAME)
    set(vst3 "${artefacts}/VST3/${product}.vst3")
    set(app "$<TARGET_FILE:MolvaneTindrel_Standalone>")
    set(base "${product}-${PROJECT_VERSION}-win64")
    set(installer "${CMAKE_BINARY_DIR}/${base}-setup.exe")
    set(zip "${CMAKE_BINARY_DIR}/${base}.zip")
    set(script "${MOLVANE_WINDOWS_DIR}/installer.nsi")

    add_custom_command(OUTPUT "${installer}"
        COMMAND "${MAKENSIS}" -V2 -NOCD
            "-DVERSION=${PROJECT_VERSION}" "-DVST3_BUNDLE=${vst3}" "-DAPPLICATION=${app}"
            "-DOUTPUT=${installer}" "-DICON=${MOLVANE_WINDOWS_ICON}" "${script}"
        DEPENDS MolvaneTindrel_VST3 MolvaneTindrel_Standalone "${script}" "${MOLVANE_WINDOWS_ICON}"
        COMMENT "Making the Windows installer ${base}-setup.exe"
        VERBATIM)

    # The zip holds the bundle and the application in a folder named after the release.
    set(stage "${CMAKE_BINARY_DIR}/zip/${base}")
    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/zip")
    add_custom_command(OUTPUT "${zip}"
        COMMAND "${CMAKE_COMMAND}" -E rm -rf "${stage}" "${zip}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${stage}"
        COMMAND "${CMAKE_COMMAND}" -E copy_directory "${vst3}" "${stage}/${product}.vst3"
        COMMAND "${CMAKE_COMMAND}" -E copy "${app}" "${stage}/"
        COMMAND "${CMAKE_COMMAND}" -E copy "${MOLVANE_WINDOWS_DIR}/README.txt" "${stage}/"
        COMMAND "${ZIP_PROGRAM}" -q -r -X "${zip}" "${base}"
        WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/zip"
        DEPENDS MolvaneTindrel_VST3 MolvaneTindrel_Standalone "${MOLVANE_WINDOWS_DIR}/README.txt"
        COMMENT "Making the Windows zip ${base}.zip"
        VERBATIM)

    add_custom_target(windows-packages ALL DEPENDS "${installer}" "${zip}")
    set(MOLVANE_WINDOWS_INSTALLER "${installer}" PARENT_SCOPE)
    set(MOLVANE_WINDOWS_ZIP "${zip}" PARENT_SCOPE)
endfunction()
