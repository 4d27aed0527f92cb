# libFuzzer targets, in a clang build configured by scripts/fuzz.sh
# (-DQUORVEL_FUZZ=ON, the sanitizers and -fsanitize=fuzzer-no-link on every
# source). Not CTest tests: the bounded random tests stand in for them there.
if(QUORVEL_FUZZ)
    foreach(target vexoterm ansi themes)
        add_executable(fuzz_${target} "${CMAKE_CURRENT_LIST_DIR}/fuzz_${target}.cpp")
        target_link_libraries(fuzz_${target} PRIVATE quorvel_terminal quorvel_testsupport Qt6::Test)
        target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
    endforeach()
endif()
