# Real drags need a platform whose drag runs its own loop and delivers drops
# to our windows: "minimal" uses Qt's in-process drag, "offscreen" drops
# nothing. No X server is involved.
quorvel_add_test(profiles_tst_profilesdragdrop
    SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/profilesdragdrop.cpp"
    LIBS quorvel_profiles
    X11
    ENVIRONMENT QT_QPA_PLATFORM=minimal)
