# libFuzzer targets for the JUCE-free code (one per fuzz/*Fuzzer.cpp): the
# control-PROM decoder and the machine that runs it, the PROM image parser and
# the micro-program assembler. Clang only; each target is
# built with ASan and UBSan, and the code under test is compiled into it with
# the same instrumentation so the fuzzer sees its coverage.
#   cmake -S . -B build-fuzz -DOSTREL_ENGINE_ONLY=ON -DOSTREL_FUZZ=ON \
#         -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
# scripts/fuzz.sh does that and runs every target for a bounded time.
# -DOSTREL_FUZZ_SANITIZERS= (empty) builds the same targets without sanitizers,
# coverage only: several times faster per input, for scripts/fuzz-plain.sh.
option(OSTREL_FUZZ "Build the libFuzzer targets under fuzz/ (clang)" OFF)
set(OSTREL_FUZZ_SANITIZERS "address,undefined" CACHE STRING
    "Sanitizers of the fuzz builds (OSTREL_FUZZ, OSTREL_FUZZ_JUCE); empty for a plain build")

if(NOT OSTREL_FUZZ)
    return()
endif()

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "OSTREL_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++), not ${CMAKE_CXX_COMPILER_ID}")
endif()

if(OSTREL_FUZZ_SANITIZERS)
    set(OSTREL_FUZZ_SANITIZE_FLAGS -fsanitize=${OSTREL_FUZZ_SANITIZERS} -fno-sanitize-recover=all)
    set(OSTREL_FUZZ_SANITIZE_LINK -fsanitize=${OSTREL_FUZZ_SANITIZERS})
else()
    set(OSTREL_FUZZ_SANITIZE_FLAGS)
    set(OSTREL_FUZZ_SANITIZE_LINK)
endif()

# The engine, the assembler and the pure PROM code once more, instrumented for coverage.
# The PROM files must stay free of JUCE for this to build. Each host rate's
# resampling kernels are built once per process by the engine's own kernel
# cache, so fuzz inputs do not pay for them.
set(OSTREL_FUZZ_ENGINE_SOURCES ${OSTREL_ENGINE_SOURCES})

# The code that runs per frame and per sample (executors, converters, analogue
# stages) gets edge coverage only: comparison tracing there costs a call per
# compare in the inner loops and adds little, since the data reach those loops
# through the decoder and the panel values, which keep it.
set(OSTREL_FUZZ_HOT_SOURCES ${OSTREL_FUZZ_ENGINE_SOURCES})
list(FILTER OSTREL_FUZZ_HOT_SOURCES INCLUDE REGEX
    ".*/(MachineEngine|MicroStepExecutor|CompiledProgram|MachineCoreDiff|RateConverter|AnalogueStages|Biquad)\\.cpp$")
list(REMOVE_ITEM OSTREL_FUZZ_ENGINE_SOURCES ${OSTREL_FUZZ_HOT_SOURCES})
add_library(ostrel_fuzz_hot_code STATIC ${OSTREL_FUZZ_HOT_SOURCES})
target_include_directories(ostrel_fuzz_hot_code PUBLIC ${CMAKE_SOURCE_DIR}/source)
target_compile_options(ostrel_fuzz_hot_code PRIVATE
    -g -O2 -fno-omit-frame-pointer ${OSTREL_FUZZ_SANITIZE_FLAGS}
    -fsanitize-coverage=inline-8bit-counters,pc-table)

add_library(ostrel_fuzz_code STATIC
    ${OSTREL_FUZZ_ENGINE_SOURCES}
    ${OSTREL_ASSEMBLER_SOURCES}
    ${CMAKE_SOURCE_DIR}/source/proms/PromImageParser.cpp
    ${CMAKE_SOURCE_DIR}/source/proms/PromSet.cpp
    ${CMAKE_SOURCE_DIR}/source/proms/PromSockets.cpp
    ${CMAKE_SOURCE_DIR}/source/proms/PromStatus.cpp)
target_include_directories(ostrel_fuzz_code PUBLIC ${CMAKE_SOURCE_DIR}/source)
target_compile_options(ostrel_fuzz_code PUBLIC -g -O2 -fno-omit-frame-pointer ${OSTREL_FUZZ_SANITIZE_FLAGS})
target_compile_options(ostrel_fuzz_code PRIVATE -fsanitize=fuzzer-no-link)
target_link_options(ostrel_fuzz_code PUBLIC ${OSTREL_FUZZ_SANITIZE_LINK})
# Static libraries that call each other: link the pair as a group.
target_link_libraries(ostrel_fuzz_code PUBLIC ostrel_fuzz_hot_code)
target_link_libraries(ostrel_fuzz_hot_code PUBLIC ostrel_fuzz_code)

file(GLOB OSTREL_FUZZERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*Fuzzer.cpp)
foreach(src ${OSTREL_FUZZERS})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE ostrel_fuzz_code)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    # The harnesses' own checks and models guide nothing: no comparison tracing.
    target_compile_options(${name} PRIVATE -fno-sanitize-coverage=trace-cmp)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endforeach()
