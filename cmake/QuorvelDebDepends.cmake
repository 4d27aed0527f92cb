# Package time (CPACK_PRE_BUILD_SCRIPTS): the Depends field from dpkg-shlibdeps
# over the staged ELF files, after the fixed run-time needs already in
# CPACK_DEBIAN_PACKAGE_DEPENDS. CPack's own SHLIBDEPS would also write
# postinst/postrm scripts calling ldconfig for any library below usr/lib,
# which the private library folder does not need: ld.so never reads it.
set(root "${CPACK_TEMPORARY_DIRECTORY}")
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${root}/*")
set(elf_files)
foreach(file ${staged})
    if(NOT IS_SYMLINK "${file}")
        file(READ "${file}" magic LIMIT 4 HEX)
        if(magic STREQUAL "7f454c46")
            list(APPEND elf_files "${file}")
        endif()
    endif()
endforeach()
if(NOT elf_files)
    return()
endif()

# dpkg-shlibdeps insists on a debian/control beside it, and knows the private
# libraries as the package's own only below a DEBIAN folder (it then follows
# $ORIGIN). Neither may be packaged.
file(WRITE "${root}/debian/control" "")
file(MAKE_DIRECTORY "${root}/DEBIAN")
execute_process(
    COMMAND dpkg-shlibdeps -O ${elf_files}
    WORKING_DIRECTORY "${root}"
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE failed
    OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE "${root}/debian" "${root}/DEBIAN")
if(failed OR NOT output MATCHES "^shlibs:Depends=(.+)$")
    message(FATAL_ERROR "dpkg-shlibdeps failed on ${elf_files}:\n${errors}${output}")
endif()
if(errors)
    message(WARNING "${errors}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, ${CMAKE_MATCH_1}")
message(STATUS "Depends: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
