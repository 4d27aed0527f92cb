# Bounded random test of VexoTerm (fixed seed and count, see fuzz_knobs.h).
quorvel_add_test(terminal_vexoterm_fuzz
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/vexoterm_fuzz.cpp"
    LIBS quorvel_terminal
    TIMEOUT 120)
