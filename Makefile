# Thin wrapper over CMake: `make run` and `make test` do all set-up themselves.
.PHONY: deps build run test tsan fuzz bench lint clean format build-cost

# Tests run as many at once as the machine has cores.
JOBS := $(shell nproc)

deps:
	./scripts/install-deps

# The program alone: no test or benchmark is built for it.
build: deps
	cmake --preset release
	cmake --build --preset release

run: build
	./build/release/halvorix $(ARGS)

# TEST=regex runs only the tests whose names match, e.g. `make test TEST=Bridge`. The fuzz
# targets run here too, each for a bounded number of inputs.
test: deps
	cmake --preset asan
	cmake --build --preset asan
	cmake --preset fuzz
	cmake --build --preset fuzz
	ctest --preset asan -j $(JOBS) $(if $(TEST),-R '$(TEST)')
	ctest --preset fuzz -j $(JOBS) $(if $(TEST),-R '$(TEST)')

# Every test labelled `concurrent` (tests/CMakeLists.txt), under ThreadSanitizer: any report fails
# the run. Not part of `make test`: a third build of the suites.
tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan
	ctest --preset tsan -j $(JOBS) $(if $(TEST),-R '$(TEST)')

# Every fuzz target for FUZZ_SECONDS (default 60) each; FUZZ_TARGET=name runs one.
fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz
	./scripts/fuzz

# clang-tidy on the C++ files changed since LINT_BASE (default: uncommitted work), svelte-check.
lint: deps
	cmake --preset asan
	./scripts/lint

# The YARA benchmark also runs ClamAV's clamscan when Debian's clamav is installed or can be.
bench: build
	cmake --build --preset release --target benchmarks
	./build/release/bench/halvorix_bench
	./build/release/bench/halvorix_bridge_bench
	node bench/first_paint.mjs build/release/halvorix
	./build/release/bench/halvorix_network_bench
	./build/release/bench/halvorix_firewall_bench
	./build/release/bench/halvorix_encryption_bench $(ENCRYPT_MIB)
	./build/release/bench/halvorix_analysis_bench
	./build/release/bench/halvorix_correlation_bench
	./build/release/bench/halvorix_report_bench
	./build/release/bench/halvorix_compliance_bench
	./build/release/bench/halvorix_management_bench
	./build/release/bench/halvorix_speech_bench $(SPEECH_MIB)
	./build/release/bench/halvorix_vision_bench
	./build/release/bench/halvorix_app_control_bench $(HASH_MIB)
	./build/release/bench/halvorix_hardening_bench
	./build/release/bench/halvorix_integrity_bench $(INTEGRITY_FILES)
	-@command -v clamscan >/dev/null 2>&1 || $(if $(filter 0,$(shell id -u)),,sudo) env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends clamav >/dev/null 2>&1 || echo "bench: Debian's clamav could not be installed"
	./build/release/bench/halvorix_yara_bench

# What the last build of each preset cost: compile seconds, the slowest units and their
# preprocessed lines (`make build-cost PRESETS="asan"` for one).
build-cost:
	./scripts/build-cost $(PRESETS)

format:
	find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
