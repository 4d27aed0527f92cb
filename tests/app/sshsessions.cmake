# SSH tabs against the sshd the test starts on loopback (label "peer").
quorvel_add_test(app_tst_sshsessions
    SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/tst_sshsessions.cpp"
    LIBS quorvel_app
    LABELS peer
    TIMEOUT 180)
