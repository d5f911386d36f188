# tonvarra_add_gtest(name [QT] LABELS unit [tsan] SOURCES a.cpp ... LIBS lib ... [ENVIRONMENT VAR=value ...] [TIMEOUT s]
#                   [SUFFIX text])
# One GoogleTest executable whose cases CTest lists one by one at test time;
# SUFFIX is added to their names, for a second run of the same cases.
function(tonvarra_add_gtest name)
    cmake_parse_arguments(T "QT" "TIMEOUT;SUFFIX" "LABELS;SOURCES;LIBS;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    if(T_QT)
        set_target_properties(${name} PROPERTIES AUTOMOC ON)
        list(APPEND T_ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    endif()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    set(env ${T_ENVIRONMENT}
        "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
        "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
        "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1"
        "TONVARRA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        TEST_LIST ${name}_TESTS
        TEST_SUFFIX "${T_SUFFIX}"
        PROPERTIES TIMEOUT ${T_TIMEOUT})
    # List values (two labels, several variables) lose their separators on the way
    # through gtest_discover_tests, so a second label became a property name; they
    # are set on the discovered tests once CTest knows them.
    set(props "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
    # Tests that start their own JACK and X servers run one at a time: JACK
    # servers started side by side by separate processes disturb each other.
    set(lock "")
    if("e2e" IN_LIST T_LABELS)
        set(lock "RESOURCE_LOCK servers")
    endif()
    file(WRITE "${props}" "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS [==[${T_LABELS}]==] ENVIRONMENT [==[${env}]==] ${lock})\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${props}")
endfunction()

# tonvarra_add_kernel_test(name SOURCES a.cpp ... LIBS lib ... [MODPROBE mod ...] [MODULES mod ...]
#                          [FILES path ...] [BINS program ...] [TIMEOUT s])
# One GoogleTest executable that runs as a whole on a real Linux kernel in a small
# virtual machine (scripts/kernel-vm), booted once for all its cases. MODPROBE
# modules are loaded before it starts; MODULES are only put there for the test to
# load itself; FILES are host files it reads, BINS host programs it runs (with
# their libraries). CTest lists it as one test with the
# label "kernel".
function(tonvarra_add_kernel_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;MODPROBE;MODULES;FILES;BINS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 90)
    endif()
    set(vm_args --timeout ${T_TIMEOUT} --bin $<TARGET_FILE:${name}> --file ${PROJECT_SOURCE_DIR}/tests/lsan.supp)
    foreach(m IN LISTS T_MODPROBE)
        list(APPEND vm_args --modprobe ${m})
    endforeach()
    foreach(m IN LISTS T_MODULES)
        list(APPEND vm_args --module ${m})
    endforeach()
    foreach(f IN LISTS T_FILES)
        list(APPEND vm_args --file ${f})
    endforeach()
    foreach(b IN LISTS T_BINS)
        list(APPEND vm_args --bin ${b})
    endforeach()
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/kernel-vm ${vm_args} -- $<TARGET_FILE:${name}>)
    # The guest's own timeout reports the console; CTest's is the backstop.
    math(EXPR ctest_timeout "${T_TIMEOUT} + 30")
    set_tests_properties(${name} PROPERTIES
        LABELS kernel
        TIMEOUT ${ctest_timeout}
        ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;GTEST_COLOR=no")
endfunction()
