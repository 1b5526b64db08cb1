# `make install`: the program's folder (program, tools, libraries, data files: everything the
# build puts in bin/) goes to PREFIX/lib/tamblewick, and PREFIX/bin gets links to the two
# commands. The program resolves its own path through the link, so it finds its folder.
# The libraries are loaded, never run: no execute bits.
install(DIRECTORY ${TW_BIN_DIR}/ DESTINATION lib/tamblewick USE_SOURCE_PERMISSIONS
        PATTERN "*.so" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# `cmake --install --strip` and the package strip them, as install(TARGETS) would.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        foreach(file tamblewick tamblewick-reg libtamblewick-window.so libunzip32.so libunrar.so
                     libunacev2.so libun7z.so libunpack.so)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/tamblewick/\${file}\")
        endforeach()
    endif()")
foreach(command tamblewick tamblewick-reg)
    install(CODE "
        set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
        file(MAKE_DIRECTORY \"\${folder}\")
        file(CREATE_LINK ../lib/tamblewick/${command} \"\${folder}/${command}\" SYMBOLIC)
        message(STATUS \"Linking: \${folder}/${command}\")")
endforeach()
