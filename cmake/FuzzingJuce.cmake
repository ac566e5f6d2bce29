# The JUCE side under AddressSanitizer and UndefinedBehaviorSanitizer, with
# libFuzzer targets for the code that reads what users and hosts hand it:
# fuzz/juce/*Fuzzer.cpp (PROM archives and files through the real loader, saved
# states through setStateInformation). Clang only. When ON, the engine, the core
# library (every JUCE module in it), the tests and the fuzzers are all built
# with the sanitizers, so the same build folder runs the whole test suite under
# them; the libraries also carry coverage instrumentation for the fuzzers.
#   cmake -S . -B build-asan-juce -DOSTREL_FUZZ_JUCE=ON -DOSTREL_BUILD_PLUGIN=OFF \
#         -DOSTREL_BUILD_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
# scripts/asan-suite.sh does that, runs the tests and each fuzzer for a bounded time.
# Include after ostrel_core and the test targets are defined.
option(OSTREL_FUZZ_JUCE "Build the JUCE side, its tests and fuzz/juce/ with ASan + UBSan (clang)" OFF)

if(NOT OSTREL_FUZZ_JUCE)
    return()
endif()

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "OSTREL_FUZZ_JUCE needs clang (-DCMAKE_CXX_COMPILER=clang++), not ${CMAKE_CXX_COMPILER_ID}")
endif()
if(NOT TARGET ostrel_core)
    message(FATAL_ERROR "OSTREL_FUZZ_JUCE needs the JUCE side: turn OSTREL_ENGINE_ONLY off")
endif()

# Line tables are enough for symbolised reports and keep the objects small.
# OSTREL_FUZZ_SANITIZERS (cmake/Fuzzing.cmake) empty: a plain build, coverage
# only, for the fuzzers' speed (scripts/fuzz-plain.sh); the tests then have
# no coverage runtime to link against, so build only the fuzzers there.
if(OSTREL_FUZZ_SANITIZERS)
    set(OSTREL_SANITIZE_FLAGS -fsanitize=${OSTREL_FUZZ_SANITIZERS} -fno-sanitize-recover=all
        -fno-omit-frame-pointer -gline-tables-only)
    set(OSTREL_SANITIZE_LINK -fsanitize=${OSTREL_FUZZ_SANITIZERS})
else()
    set(OSTREL_SANITIZE_FLAGS -fno-omit-frame-pointer -gline-tables-only)
    set(OSTREL_SANITIZE_LINK)
endif()

# The libraries: their users compile and link with the same sanitizers, and the
# code itself is instrumented for the fuzzers' coverage (libFuzzer is linked only
# into the fuzzers; elsewhere the sanitizer runtime's coverage stubs serve).
foreach(library ostrel_engine ostrel_assembler ostrel_binary_data ostrel_core)
    target_compile_options(${library} PUBLIC ${OSTREL_SANITIZE_FLAGS})
    target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link)
    target_link_options(${library} INTERFACE ${OSTREL_SANITIZE_LINK})
endforeach()

# JUCE's own modules get edge coverage only. Comparison tracing there put a
# call on every character compare of JUCE's strings, string pool and XML reader:
# under the plain build about 45% of StateFuzzer's time went to those calls,
# which steer towards JUCE's internal orderings rather than the readers' own
# decisions. Ostrel's own sources keep it.
file(GLOB OSTREL_JUCE_MODULE_SOURCES ${JUCE_MODULES_DIR}/juce_*/*.cpp)
set_source_files_properties(${OSTREL_JUCE_MODULE_SOURCES} PROPERTIES COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)

file(GLOB OSTREL_JUCE_FUZZERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/juce/*Fuzzer.cpp)
foreach(src ${OSTREL_JUCE_FUZZERS})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE ostrel_core)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endforeach()
