# Shared by scripts/fuzz.sh and scripts/asan-suite.sh: the clang, seed and
# ccache set-up of a sanitizer build, and one bounded libFuzzer run.
# Source it with `here` set to the project root.

# fuzz_setup PREFIX: checks for clang, and sets `seed_option` and `launcher`
# (arrays for the fuzzer's and cmake's command lines; see ccache.sh).
fuzz_setup() {
    local prefix="$1" tool
    for tool in clang clang++; do
        command -v "$tool" >/dev/null 2>&1 || { echo "$prefix: $tool is missing (apt-get install clang libclang-rt-14-dev)" >&2; exit 1; }
    done

    # FUZZ_SEED fixes libFuzzer's random seed, so that runs (CI's) start down the
    # same mutation path; unset, every run explores afresh.
    seed_option=()
    case "${FUZZ_SEED:-}" in
        '') ;;
        *[!0-9]*) echo "$prefix: FUZZ_SEED must be a number" >&2; exit 2 ;;
        *) seed_option=(-seed="$FUZZ_SEED") ;;
    esac

    source "$here/scripts/lib/ccache.sh"
}

# fuzz_max_len TARGET: the largest input the target reads. Images, options and
# samples for the control program; a name and up to an 8 KiB image for the
# parser; a few sources for the assembler; small archives and files for the
# PROM loader; for the state fuzzer, twice the largest state the processor
# accepts, so deep nesting, many attributes and oversized states are in reach.
fuzz_max_len() {
    case "$1" in
        PromImageParserFuzzer) echo 8400 ;;
        MicroAssemblerFuzzer) echo 12288 ;;
        PromArchiveFuzzer) echo 16384 ;;
        StateFuzzer) echo 131072 ;;
        *) echo 4096 ;;
    esac
}

# What any sanitizer prints when it reports; a fuzzer's failed check adds its own line.
sanitizer_report="ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|SUMMARY: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)"
fuzz_failure_report="$sanitizer_report|check failed:"

# fuzz_run PREFIX BUILD TARGET SECONDS MAX_LEN SEEDS CORPUS FINDINGS
# Runs BUILD/TARGET for SECONDS on a fresh copy of the SEEDS folder (if there is
# one) in CORPUS; a reproducer lands in FINDINGS. Appends a line to `summary`
# and sets `status=1` on any crash, leak, timeout, sanitizer report or failed check.
fuzz_run() {
    local prefix="$1" build="$2" target="$3" seconds="$4" max_len="$5" seeds="$6" corpus="$7" findings="$8"
    local log="$build/$target.log" code=0 runs rate dict_option=()

    # A target's dictionary, when it has one, sits beside its source.
    local dict
    for dict in "$here/fuzz/$target.dict" "$here/fuzz/juce/$target.dict"; do
        if [ -f "$dict" ]; then dict_option=(-dict="$dict"); fi
    done

    rm -rf "$corpus" "$findings"
    mkdir -p "$corpus" "$findings"
    if [ -d "$seeds" ]; then cp "$seeds"/* "$corpus"/; fi

    echo "$prefix: $target for ${seconds}s (log: $log)"
    (cd "$findings" && "$build/$target" -max_total_time="$seconds" "${seed_option[@]}" "${dict_option[@]}" -timeout=10 -rss_limit_mb=2048 \
        -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$findings/" "$corpus") >"$log" 2>&1 || code=$?

    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)"
    if [ "$code" -ne 0 ] || grep -qE "$fuzz_failure_report" "$log"; then
        status=1
        summary+=("$target: FAILED (exit $code) after ${runs:-?} executions; see $log and $findings")
        grep -E "$fuzz_failure_report|SUMMARY:" "$log" | head -n 5 >&2 || true
    else
        summary+=("$target: ok, ${runs:-?} executions (${rate:-?} exec/s)")
    fi
}
