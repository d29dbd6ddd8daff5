# The locale the tests run in (LANG and LC_ALL): the plants' own, whose decimal point is a comma, in the default
# preset; C.UTF-8 where that locale is not installed (scripts/setup generates it) and in the sanitizer presets.
set(EXPEDICAO_TEST_LOCALE "C.UTF-8" CACHE STRING "Locale (LANG and LC_ALL) the tests run in")
set(_test_locale "${EXPEDICAO_TEST_LOCALE}")
if(NOT _test_locale STREQUAL "C.UTF-8")
    execute_process(COMMAND locale -a OUTPUT_VARIABLE _locales ERROR_QUIET)
    # locale -a names pt_BR.UTF-8 as pt_BR.utf8
    string(REGEX REPLACE "\\.UTF-8$" ".utf8" _wanted "${_test_locale}")
    string(REPLACE "\n" ";" _locales "${_locales}")
    if(NOT _wanted IN_LIST _locales AND NOT _test_locale IN_LIST _locales)
        message(WARNING "The locale ${_test_locale} is not installed (scripts/setup generates it): the tests run "
                        "under C.UTF-8")
        set(_test_locale "C.UTF-8")
    endif()
endif()
set(EXPEDICAO_TEST_LOCALE_USED "${_test_locale}" CACHE INTERNAL "")

# The environment every test runs in: offscreen, the locale above, and the sanitizers' options in the sanitizer
# preset.
function(set_test_environment test)
    set(_env "QT_QPA_PLATFORM=offscreen;LANG=${EXPEDICAO_TEST_LOCALE_USED};LC_ALL=${EXPEDICAO_TEST_LOCALE_USED}")
    if(EXPEDICAO_SANITIZE)
        list(APPEND _env "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1" "UBSAN_OPTIONS=print_stacktrace=1"
             "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
    endif()
    if(EXPEDICAO_TSAN)
        list(APPEND _env
             "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp:halt_on_error=1:second_deadlock_stack=1")
    endif()
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${_env}")
endfunction()

# add_unit_test(NAME n SOURCES ... LIBS ... [GUI] [THREADS] [TIMEOUT s])
# One GoogleTest executable per behaviour group, working in a temporary folder of its own (tests/common/PastaDoTeste.h);
# GUI tests run offscreen and carry the label "gui". THREADS: the test
# runs the report's own threads (label "threads"), and runs under ThreadSanitizer too.
function(add_unit_test)
    cmake_parse_arguments(T "GUI;THREADS" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(T_GUI AND NOT EXPEDICAO_GUI)
        return()
    endif()
    add_executable(${T_NAME} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/common/NaPastaDoTeste.cpp
                              ${PROJECT_SOURCE_DIR}/tests/common/TestMain.cpp)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
    target_compile_definitions(${T_NAME} PRIVATE TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 600)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
    set_test_environment(${T_NAME})
    if(T_GUI)
        set_property(TEST ${T_NAME} APPEND PROPERTY LABELS gui)
    else()
        set_property(GLOBAL APPEND PROPERTY EXPEDICAO_NONGUI_TESTS ${T_NAME})
    endif()
    if(T_THREADS)
        set_property(TEST ${T_NAME} APPEND PROPERTY LABELS threads)
        set_property(GLOBAL APPEND PROPERTY EXPEDICAO_THREAD_TESTS ${T_NAME})
    endif()
endfunction()

# add_bench(NAME n SOURCES ... LIBS ...)
function(add_bench)
    cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
    if(NOT EXPEDICAO_BENCH)
        return()
    endif()
    add_executable(${B_NAME} ${B_SOURCES})
    target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# Adds every folder below `root` that has a CMakeLists.txt of its own (leaf folders only carry one).
function(add_subfolders_with_cmake root)
    file(GLOB_RECURSE _lists RELATIVE ${root} CONFIGURE_DEPENDS ${root}/*/CMakeLists.txt)
    list(SORT _lists)
    foreach(f IN LISTS _lists)
        get_filename_component(d ${f} DIRECTORY)
        add_subdirectory(${root}/${d} ${CMAKE_CURRENT_BINARY_DIR}/${d})
    endforeach()
endfunction()

# add_fuzz_target(NAME n SOURCE file LIBS ...)
# A fuzz target fuzz_n: one source file defining LLVMFuzzerTestOneInput, its corpus in n/corpus/ beside it.
# Normally it links a replay main and runs as a test over the committed corpus (under ASan and UBSan in the
# sanitizer preset); with EXPEDICAO_FUZZ (clang, scripts/fuzz) it is a libFuzzer program.
function(add_fuzz_target)
    cmake_parse_arguments(F "" "NAME;SOURCE" "LIBS" ${ARGN})
    set(_target fuzz_${F_NAME})
    set(_corpus ${CMAKE_CURRENT_SOURCE_DIR}/${F_NAME}/corpus)
    if(EXPEDICAO_FUZZ)
        add_executable(${_target} ${F_SOURCE})
        target_link_options(${_target} PRIVATE -fsanitize=fuzzer)
    else()
        add_executable(${_target} ${F_SOURCE} ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
    endif()
    target_include_directories(${_target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/fuzz)
    target_link_libraries(${_target} PRIVATE ${F_LIBS})
    set(_runs "")
    if(EXPEDICAO_FUZZ)
        set(_runs -runs=0) # libFuzzer runs the corpus once and stops
    endif()
    add_test(NAME ${_target} COMMAND ${_target} ${_runs} ${_corpus} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${_target} PROPERTIES TIMEOUT 300 LABELS fuzz)
    set_test_environment(${_target})
    set_property(GLOBAL APPEND PROPERTY EXPEDICAO_NONGUI_TESTS ${_target})
endfunction()
