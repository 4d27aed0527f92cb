cmake_minimum_required(VERSION 3.25)
# --help and --version answer on standard output with no display at all;
# an unknown option fails on standard error before any window exists.
function(run expected_code)
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
                "${program}" ${ARGN}
        RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
    if(NOT code STREQUAL expected_code)
        message(FATAL_ERROR "quorvel ${ARGN}: exit ${code}, expected ${expected_code}\nstdout: ${out}\nstderr: ${err}")
    endif()
    set(out "${out}" PARENT_SCOPE)
    set(err "${err}" PARENT_SCOPE)
endfunction()

run(0 --version)
if(NOT out STREQUAL "Quorvel ${version}\n")
    message(FATAL_ERROR "--version printed '${out}'")
endif()

run(0 --help)
if(NOT out MATCHES "^Usage: quorvel \\[options\\]\n" OR NOT out MATCHES "-v, --version")
    message(FATAL_ERROR "--help printed '${out}'")
endif()

# Offscreen, so the option is judged after QApplication has taken its own.
execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen "${program}" -platform offscreen --no-such-option
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
if(NOT code EQUAL 1 OR NOT err MATCHES "Unknown option 'no-such-option'")
    message(FATAL_ERROR "--no-such-option: exit ${code}\nstdout: ${out}\nstderr: ${err}")
endif()
