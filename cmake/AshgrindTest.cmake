# ashgrind_add_test(NAME <name> SOURCES <files...> [GUI] [WINDOW_MANAGER] [RUNS_PROGRAM] [LIBS <libs...>] [TIMEOUT <s>])
# Builds one Qt Test executable and registers it with CTest. GUI suites link the
# widgets library and run on the offscreen platform; every suite runs in UTF-8.
# WINDOW_MANAGER: a GUI suite that runs on a real X server (Xvfb) with openbox
# managing its windows, for what only a window manager decides (frames,
# placement, activation); not registered when xvfb-run or openbox is missing.
# RUNS_PROGRAM: the suite starts the built ashgrind (ASHGRIND_EXECUTABLE), so it
# is built first; no other suite waits for the program.
function(ashgrind_add_test)
    cmake_parse_arguments(T "GUI;WINDOW_MANAGER;RUNS_PROGRAM" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(T_WINDOW_MANAGER)
        set(T_GUI ON)
        find_program(XVFB_RUN xvfb-run)
        find_program(OPENBOX openbox)
        if(NOT XVFB_RUN OR NOT OPENBOX)
            message(WARNING "xvfb-run or openbox missing: ${T_NAME} is not registered")
            return()
        endif()
    endif()
    add_executable(${T_NAME} ${T_SOURCES})
    # Shared helpers live in tests/common/.
    target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    if(T_GUI)
        target_link_libraries(${T_NAME} PRIVATE ashgrind_widgets Qt6::Test ${T_LIBS})
    else()
        target_link_libraries(${T_NAME} PRIVATE ashgrind_core Qt6::Test ${T_LIBS})
    endif()
    target_compile_definitions(${T_NAME} PRIVATE
        ASHGRIND_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        ASHGRIND_VERSION="${ASHGRIND_PACKAGE_VERSION}")
    if(T_RUNS_PROGRAM)
        target_compile_definitions(${T_NAME} PRIVATE ASHGRIND_EXECUTABLE="$<TARGET_FILE:ashgrind>")
        add_dependencies(${T_NAME} ashgrind)
    endif()
    set(env "LANG=C.UTF-8" "LC_ALL=C.UTF-8")
    if(T_WINDOW_MANAGER)
        add_test(NAME ${T_NAME}
            COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x800x24"
                    ${PROJECT_SOURCE_DIR}/tests/common/with-openbox $<TARGET_FILE:${T_NAME}>)
        list(APPEND env "QT_QPA_PLATFORM=xcb")
    else()
        add_test(NAME ${T_NAME} COMMAND ${T_NAME})
        if(T_GUI)
            list(APPEND env "QT_QPA_PLATFORM=offscreen")
        endif()
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT})
endfunction()
