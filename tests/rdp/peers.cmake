# Tests against real RDP servers on loopback (label peer). Only one xrdp
# can run per machine, so its tests hold a lock that ctest -j respects.
quorvel_add_test(rdp_tst_rdpshadow
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_rdpshadow.cpp"
    LIBS quorvel_rdp
    LABELS peer
    TIMEOUT 180)
