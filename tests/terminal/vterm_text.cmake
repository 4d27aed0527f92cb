# tst_vterm_text calls libvterm's decoder and width tables directly.
target_include_directories(terminal_tst_vterm_text PRIVATE "${QUORVEL_VTERM_TREE}/src")
