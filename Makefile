# Thin wrapper over CMake: `make run` and `make test` do all set-up themselves.
.PHONY: deps build run test bench lint clean format

deps:
	./scripts/install-deps

build: deps
	cmake --preset release
	cmake --build --preset release

run: build
	./build/release/halvorix $(ARGS)

# TEST=regex runs only the tests whose names match, e.g. `make test TEST=Bridge`.
test: deps
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan $(if $(TEST),-R '$(TEST)')

# clang-tidy on the C++ files changed since LINT_BASE (default: uncommitted work), svelte-check.
lint: deps
	cmake --preset asan
	./scripts/lint

bench: build
	cmake --build --preset release --target benchmarks
	./build/release/bench/halvorix_bench

format:
	find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
