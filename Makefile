# Ostrel: two commands.
#   make run   - install what is missing, build, start the standalone app
#   make test  - install what is missing, build, run every test
# and for CI and release checks:
#   make hardening - the whole test suite under ASan+UBSan (clang), the thread
#                    test under TSan, and every fuzzer for FUZZ_SECONDS each
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
export CCACHE_SLOPPINESS := time_macros
export CCACHE_BASEDIR := $(CURDIR)

CMAKE_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=Release \
	-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache

STANDALONE = $(BUILD_DIR)/Ostrel_artefacts/Release/Standalone/Ostrel

FUZZ_SECONDS ?= 60
# Unset: each fuzz run explores afresh; a number: runs start down the same mutation path.
FUZZ_SEED ?=
export FUZZ_SEED

.PHONY: run test hardening setup configure build clean

setup:
	@bash scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) > $(BUILD_DIR).configure.log 2>&1 || { cat $(BUILD_DIR).configure.log; exit 1; }

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
		echo "make run: no display here; use the command-line tool instead: $(BUILD_DIR)/ostrel_artefacts/Release/ostrel --help"; \
	else \
		exec $(STANDALONE); \
	fi

test: build
	@bash scripts/run-tests.sh $(BUILD_DIR)

hardening: setup
	@bash scripts/asan-suite.sh $(FUZZ_SECONDS)
	@bash scripts/tsan.sh
	@bash scripts/fuzz.sh $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR).configure.log
