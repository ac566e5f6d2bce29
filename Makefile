# Ostrel: two commands.
#   make run   - install what is missing, build, start the standalone app
#   make test  - install what is missing, build, run every test
#   make install   - build the app, the plug-ins and the tool and install them for
#                    the current user (PREFIX=/usr/local: system-wide; DESTDIR:
#                    staged for a package); make uninstall removes them again
# and for CI and release checks:
#   make hardening - the formatting check, the whole test suite under ASan+UBSan
#                    (clang), the thread test under TSan, every fuzzer for
#                    FUZZ_SECONDS each under the sanitizers (the built
#                    plug-ins' state restores too), and every fuzzer again
#                    without them (PLAIN_FUZZ_SECONDS each), with the rates
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
export CCACHE_SLOPPINESS := time_macros
export CCACHE_BASEDIR := $(CURDIR)

CMAKE_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=Release \
	-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache

STANDALONE = $(BUILD_DIR)/Ostrel_artefacts/Release/Standalone/Ostrel

FUZZ_SECONDS ?= 60
# The plain (no-sanitizer) fuzz runs: a third of FUZZ_SECONDS each, at least 1.
PLAIN_FUZZ_SECONDS ?= $(shell echo $$(( $(FUZZ_SECONDS) / 3 > 0 ? $(FUZZ_SECONDS) / 3 : 1 )))
# Unset: each fuzz run explores afresh; a number: runs start down the same mutation path.
FUZZ_SEED ?=
export FUZZ_SEED

# Where `make install` puts things (scripts/install.sh describes the layout):
# empty PREFIX and DESTDIR mean the current user's ~/.local, ~/.vst3 and ~/.lv2.
PREFIX ?=
DESTDIR ?=
VST3_DIR ?=
LV2_DIR ?=
INSTALL_SCRIPT = PREFIX="$(PREFIX)" DESTDIR="$(DESTDIR)" VST3_DIR="$(VST3_DIR)" LV2_DIR="$(LV2_DIR)" \
	bash scripts/install.sh

.PHONY: run test hardening setup configure build clean products install install-files uninstall

setup:
	@bash scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DOSTREL_BUILD_TESTS=ON -DOSTREL_BUILD_BENCH=ON \
		> $(BUILD_DIR).configure.log 2>&1 || { cat $(BUILD_DIR).configure.log; exit 1; }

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
	@bash scripts/check-format.sh
	@bash scripts/asan-suite.sh $(FUZZ_SECONDS)
	@bash scripts/tsan.sh
	@bash scripts/fuzz.sh $(FUZZ_SECONDS)
	@BUILD_DIR=$(BUILD_DIR) bash scripts/plugin-state-fuzz.sh $(FUZZ_SECONDS)
	@bash scripts/fuzz-plain.sh $(PLAIN_FUZZ_SECONDS)

# The shipped products, the demo PROM set and the factory presets, without the
# tests and benchmarks, and with only what building needs installed (a fresh
# build folder is set up without them; one that has them keeps them).
# A build folder of another user (sudo make install after make build) is used as
# it is: building in it would leave files there that its owner cannot overwrite.
products:
	@if [ -f "$(BUILD_DIR)/build.ninja" ] && [ "$$(stat -c %u "$(BUILD_DIR)/build.ninja")" != "$$(id -u)" ]; then \
		echo "install: $(BUILD_DIR) belongs to another user; installing it as it is"; \
	else \
		bash scripts/setup.sh --build-only && \
		if [ -f "$(BUILD_DIR)/CMakeCache.txt" ]; then only=""; else only="-DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=OFF"; fi && \
		{ cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) $$only > $(BUILD_DIR).configure.log 2>&1 \
			|| { cat $(BUILD_DIR).configure.log; exit 1; }; } && \
		cmake --build $(BUILD_DIR) -j $(JOBS) --target ostrel_demo_proms ostrel_factory_presets; \
	fi

install: products
	@$(INSTALL_SCRIPT) install "$(BUILD_DIR)"

# The copying alone, from an existing build.
install-files:
	@$(INSTALL_SCRIPT) install "$(BUILD_DIR)"

uninstall:
	@$(INSTALL_SCRIPT) uninstall

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR).configure.log
