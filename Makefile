# Entry points; CMake presets do the real work.
JOBS ?= $(shell nproc)
QUON_RELEASE := build/release/app/quon
ARGS ?=

.PHONY: deps deps-arm64 build release install test test-arm64 run play demo bench fuzz fuzz-ci load script-api clean

deps:
	@bash scripts/install-deps.sh

deps-arm64:
	@bash scripts/install-deps.sh --arm64

build: deps
	cmake --preset debug >/dev/null
	cmake --build --preset debug -j $(JOBS)

release: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

# The release program into PREFIX/bin (default /usr/local/bin): `make install PREFIX=~/.local`.
PREFIX ?= /usr/local
install: release
	cmake --install build/release --prefix $(PREFIX)

test: build
	ctest --preset debug -j $(JOBS)

# The suite as aarch64 code (release with assertions and UBSan) under qemu-aarch64.
test-arm64: deps-arm64
	cmake --preset arm64 >/dev/null
	cmake --build --preset arm64 -j $(JOBS)
	ctest --preset arm64 -j $(JOBS)

# The committed account of the script surface, written by the program from its binding tables.
script-api: build
	build/debug/app/quon script-api --out docs/script-api.md

run: release
	$(QUON_RELEASE) run $(ARGS)

# The demo in a window (headless without a display), reloading what changes in examples/demo.
play: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target quon
	$(QUON_RELEASE) play examples/demo $(ARGS)

# The whole flow: extraction, hot update from a loopback server, the game; audio to build/demo.wav,
# the painting page's surface to build/demo-painting.png, a frame trace to build/demo-trace.json.
# Builds only the program it runs (not the tests and benchmarks).
demo: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target quon
	$(QUON_RELEASE) demo --audio-out build/demo.wav --painting-out build/demo-painting.png --trace-out build/demo-trace.json

# The demo's client as aarch64 code under qemu-aarch64, against the host's `quon serve`.
demo-arm64: deps deps-arm64
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target quon
	cmake --preset arm64 >/dev/null
	cmake --build --preset arm64 -j $(JOBS) --target quon
	build/arm64/quon-emulated demo --server-program $(abspath $(QUON_RELEASE)) --audio-out build/demo-arm64.wav

bench: release
	@for b in build/release/bench/bench_*; do echo "== $$b"; $$b || exit 1; done

# Every fuzz target (tests/fuzz) built with clang's libFuzzer, ASan and UBSan, run FUZZ_SECONDS each.
FUZZ_SECONDS ?= 60
fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/fuzz.sh

# CI's short run of every fuzz target: a fixed seed and FUZZ_CI_RUNS executions each, from the
# seeds and regressions alone, so a run that passes here passes there.
FUZZ_CI_RUNS ?= 30000
fuzz-ci: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	FUZZ_RUNS=$(FUZZ_CI_RUNS) FUZZ_SEED=1 FUZZ_FRESH=1 FUZZ_CORPUS=build/fuzz/ci-corpus FUZZ_JOBS=$(JOBS) bash scripts/fuzz.sh

# Many clients updating at once from nginx on loopback, directly and through a failing proxy
# (bench/load/load.sh; LOAD_CLIENTS, default 200, and LOAD_FILES, default 500).
load: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target quon
	bash bench/load/load.sh

clean:
	rm -rf build
