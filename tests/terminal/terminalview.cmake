# Bounded random test of the text view's output handling (fixed seed).
quorvel_add_test(terminal_terminalview_fuzz
    SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/terminalview_fuzz.cpp"
    LIBS quorvel_terminal
    TIMEOUT 90)
