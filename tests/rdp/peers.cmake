# Tests against real RDP servers on loopback (label peer). Only one xrdp
# can run per machine, so its tests hold a lock that ctest -j respects.
quorvel_add_test(rdp_tst_rdpshadow
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_rdpshadow.cpp"
    LIBS quorvel_rdp
    LABELS peer
    TIMEOUT 180)
quorvel_add_test(rdp_tst_rdpxrdp
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_rdpxrdp.cpp"
    LIBS quorvel_rdp quorvel_session
    LABELS peer
    TIMEOUT 240)
set_tests_properties(rdp_tst_rdpxrdp PROPERTIES RESOURCE_LOCK xrdp)
add_dependencies(rdp_tst_rdpxrdp quorvel_clipboard_owner)
target_compile_definitions(rdp_tst_rdpxrdp PRIVATE
    "QUORVEL_CLIPBOARD_OWNER=\"$<TARGET_FILE:quorvel_clipboard_owner>\"")
