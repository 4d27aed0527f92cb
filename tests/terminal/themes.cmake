# Bounded random-input test for the colour-scheme readers (fixed seed and count).
quorvel_add_test(terminal_themes_fuzz
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/themes_fuzz.cpp"
    LIBS quorvel_terminal
    TIMEOUT 90)
