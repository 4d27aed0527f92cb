cmake_minimum_required(VERSION 3.25)
# Builds the Debian package into a scratch folder and checks it: lintian
# errors fail (its warnings and notes are printed), the computed Depends holds
# the run-time needs, and there are no maintainer scripts.
foreach(tool dpkg-deb lintian)
    find_program(found_${tool} ${tool})
    if(NOT found_${tool})
        message("${tool} is not installed")
        cmake_language(EXIT 77)
    endif()
endforeach()
set(out "${build_dir}/tests/app/deb")
file(REMOVE_RECURSE "${out}")
execute_process(COMMAND cpack --config "${build_dir}/CPackConfig.cmake" -B "${out}"
                RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
file(GLOB debs "${out}/*.deb")
if(failed OR NOT debs)
    message(FATAL_ERROR "cpack failed:\n${log}")
endif()

execute_process(COMMAND dpkg-deb --field ${debs} Depends OUTPUT_VARIABLE depends OUTPUT_STRIP_TRAILING_WHITESPACE)
message("Depends: ${depends}")
foreach(needed openssh-client libqt6sql6-sqlite libc6 libqt6widgets6)
    if(NOT depends MATCHES "(^|, )${needed}( |,|$)")
        message(FATAL_ERROR "Depends lacks ${needed}: ${depends}")
    endif()
endforeach()
execute_process(COMMAND dpkg-deb --info ${debs} OUTPUT_VARIABLE info)
if(info MATCHES "(preinst|postinst|prerm|postrm|config)\n")
    message(FATAL_ERROR "maintainer scripts in the package:\n${info}")
endif()

execute_process(COMMAND lintian --fail-on error --display-info ${debs}
                RESULT_VARIABLE failed OUTPUT_VARIABLE findings ERROR_VARIABLE findings)
message("lintian:\n${findings}")
if(failed)
    message(FATAL_ERROR "lintian found errors")
endif()
file(REMOVE_RECURSE "${out}")
