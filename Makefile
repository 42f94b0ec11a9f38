# Dalvane: every target does the set-up it needs.
BUILD      ?= build
ASAN_BUILD ?= build-asan
ASAN_CORE_BUILD ?= build-asan-core
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 600
JOBS       ?= $(shell nproc)
DEMO_HOME  := $(abspath $(BUILD))/demo-home

.PHONY: all deps build test demo run bench package check-package check-asan check-asan-core fuzz format format-check clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS)

# Runs every test through CTest with a private PulseAudio null sink for the
# audio tests (started here, stopped afterwards).
test: build
	bash scripts/with-pulse.sh ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS) --timeout 300

# Opens the program on a private sample home under the build folder, so it
# never touches the user's real settings or data.
demo: build
	@bash scripts/demo.sh $(BUILD) "$(DEMO_HOME)"

# Opens the program on the user's real settings and data.
run: build
	$(BUILD)/bin/dalvane

bench: build
	@bash scripts/bench.sh $(BUILD)

# The Debian package (dalvane_VERSION-RELEASE_ARCH.deb in the build folder).
package: build
	cd $(BUILD) && cpack -G DEB

# Builds the package, installs it into this machine, tries the installed
# programs and removes the package again (needs root or sudo).
check-package: package
	bash scripts/check-package.sh $(BUILD)

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
check-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DDLV_SANITIZE=ON -DDLV_BUILD_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  bash scripts/with-pulse.sh ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS) --timeout 600

# The core libraries' tests (data and meter, no widgets) under AddressSanitizer
# and UBSan, and the tests that close the main window while its background
# work runs: only what they need is built, so CI can run it beside make test.
check-asan-core: deps
	cmake -S . -B $(ASAN_CORE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DDLV_SANITIZE=ON -DDLV_BUILD_BENCH=OFF
	cmake --build $(ASAN_CORE_BUILD) -j$(JOBS) --target dlv_core_tests dlv_close_tests
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_CORE_BUILD) -L 'core|close' --output-on-failure -j$(JOBS) --timeout 600

# The readers of the meter's files and of evtx.csv under libFuzzer (clang,
# ASan + UBSan), each for FUZZ_SECONDS, seeded from a synthetic meter drive.
# A finding stops with its input in $(FUZZ_BUILD)/artifacts/.
fuzz:
	@bash scripts/install-deps.sh fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/fuzz.sh $(FUZZ_BUILD)

# Every C++ file the project tracks follows the committed .clang-format.
FORMAT_FILES = git ls-files '*.cpp' '*.h'
format:
	@$(FORMAT_FILES) | xargs clang-format -i

format-check:
	@$(FORMAT_FILES) | xargs clang-format --dry-run -Werror

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(ASAN_CORE_BUILD) $(FUZZ_BUILD)
