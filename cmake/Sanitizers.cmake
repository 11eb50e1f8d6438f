# The sanitizer build's defaults, compiled into each of its executables so that a run by hand
# reports and fails exactly as a run under CTest does. ASAN_OPTIONS, UBSAN_OPTIONS and
# LSAN_OPTIONS (TSAN_OPTIONS in the thread build) in the environment still take precedence.
set(MOLVANE_SANITIZER_DIR "${CMAKE_CURRENT_LIST_DIR}/sanitize")

function(molvane_sanitizer_defaults target)
    if(NOT MOLVANE_SANITIZE AND NOT MOLVANE_SANITIZE_THREAD)
        return()
    endif()
    target_sources(${target} PRIVATE "${MOLVANE_SANITIZER_DIR}/SanitizerDefaults.cpp")
    set_property(SOURCE "${MOLVANE_SANITIZER_DIR}/SanitizerDefaults.cpp" TARGET_DIRECTORY ${target} APPEND PROPERTY
        COMPILE_DEFINITIONS "MOLVANE_LSAN_SUPPRESSIONS=\"${MOLVANE_SANITIZER_DIR}/lsan.supp\"")
endfunction()
