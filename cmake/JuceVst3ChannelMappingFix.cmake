# JUCE 7.0.5's VST3 wrapper copies each input bus's channel mapping, std::vector and all, on
# every processed block: one heap allocation and one free per block on the audio thread,
# in every JUCE 7.0.5 VST3. Later JUCE versions take the mapping by reference. The
# plug-in's VST3 wrapper is compiled against a copy of that one header, made here from the
# installed JUCE with just that line changed; with a JUCE that already has the change,
# nothing is copied.
# Usage: molvane_fix_vst3_channel_mapping(<vst3 target>)
function(molvane_fix_vst3_channel_mapping target)
    set(header "juce_audio_processors/format_types/juce_VST3Common.h")
    set(original "${JUCE_MODULES_DIR}/${header}")
    set(fixed_root "${CMAKE_BINARY_DIR}/juce-fixed-headers")
    set(copy_line "const auto mapping = map[busIndex];")
    set(reference_line "const auto& mapping = map[busIndex];")

    if(NOT EXISTS "${original}")
        message(FATAL_ERROR "JUCE header not found: ${original}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")

    file(READ "${original}" text)
    string(FIND "${text}" "${copy_line}" at)
    if(at EQUAL -1)
        message(STATUS "JUCE's VST3 channel mapping needs no fix")
        return()
    endif()

    string(REPLACE "${copy_line}" "${reference_line}" text "${text}")
    file(WRITE "${fixed_root}/${header}.new" "${text}")
    configure_file("${fixed_root}/${header}.new" "${fixed_root}/${header}" COPYONLY)
    file(REMOVE "${fixed_root}/${header}.new")
    target_include_directories(${target} BEFORE PRIVATE "${fixed_root}")
    message(STATUS "VST3 wrapper built with JUCE's channel mapping taken by reference")
endfunction()
