# A thin wrapper over CMake. `make` builds the program and the tool, `make run ARGS="..."` runs
# the program, `make test` runs every test, `make bench` the benchmarks; CI adds format-check,
# test-asan, test-tsan and fuzz. Each target first installs the Debian packages it needs
# (scripts/install-deps) and configures build/ with only the parts it builds, so `make` and
# `make run` need no test or benchmark library; switching between them reconfigures build/ and
# rebuilds only what changed.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# With no ARGS, `make run` is a short training run: Q-learning against minimax, four workers of
# 1000 games each, learning into agents.dat.
ARGS ?= 6 agents.dat 1000 0.3 0.8 4
FUZZ_SECONDS ?= 60
# WERROR=ON turns compiler warnings into errors (CI); WITH_BENCH=ON has `make test` build the
# benchmarks too.
WERROR ?= OFF
WITH_BENCH ?= OFF
PREFIX ?= /usr/local

.PHONY: all build run test bench install test-asan test-tsan fuzz format format-check clean

# $(call configure,DIR,PACKAGE SETS,CMAKE OPTIONS)
configure = scripts/install-deps $(2) && \
    cmake -S . -B $(1) -DTRISOLO_WERROR=$(WERROR) $(3) >/dev/null
compile = scripts/build $(1) -j $(JOBS) $(2)

all: build

build:
	@$(call configure,$(BUILD),run,-DCMAKE_BUILD_TYPE=Release -DTRISOLO_TESTS=OFF -DTRISOLO_BENCH=OFF)
	@$(call compile,$(BUILD))

run: build
	@$(BUILD)/trisolo $(ARGS)

test:
	@$(call configure,$(BUILD),test $(if $(filter ON,$(WITH_BENCH)),bench),\
	    -DCMAKE_BUILD_TYPE=Release -DTRISOLO_TESTS=ON -DTRISOLO_BENCH=$(WITH_BENCH))
	@$(call compile,$(BUILD))
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench:
	@$(call configure,$(BUILD),bench,-DCMAKE_BUILD_TYPE=Release -DTRISOLO_TESTS=OFF -DTRISOLO_BENCH=ON)
	@$(call compile,$(BUILD))
	@$(BUILD)/bench/bench_minimax --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
	@python3 bench/training_bench.py $(BUILD)/trisolo
	@python3 bench/train_bench.py $(BUILD)
	@python3 bench/console_bench.py --current $(BUILD)/trisolo

# `make install PREFIX=... DESTDIR=...`, the same as `cmake --install build --prefix ...`.
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

ASAN = address,undefined
# The tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan:
	@$(call configure,build-asan,test,-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRISOLO_BENCH=OFF \
	    -DTRISOLO_SANITIZE=$(ASAN))
	@$(call compile,build-asan)
	@cd build-asan && ctest --output-on-failure -j $(JOBS)

# The tests that start threads (label `threads`), under ThreadSanitizer.
test-tsan:
	@$(call configure,build-tsan,test,-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRISOLO_BENCH=OFF \
	    -DTRISOLO_SANITIZE=thread)
	@$(call compile,build-tsan)
	@cd build-tsan && TSAN_OPTIONS="halt_on_error=1" ctest --output-on-failure -j $(JOBS) -L threads

# The data file reader under libFuzzer (clang), from the seed files in tests/fuzz/corpus.
# clang is chosen when build-fuzz/ is first configured.
fuzz:
	@export CXX=clang++ && $(call configure,build-fuzz,fuzz,-DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DTRISOLO_BENCH=OFF)
	@$(call compile,build-fuzz,--target fuzz_datafile)
	@mkdir -p build-fuzz/corpus
	@build-fuzz/tests/fuzz_datafile -max_total_time=$(FUZZ_SECONDS) -malloc_limit_mb=64 -timeout=10 \
	    -print_final_stats=1 -artifact_prefix=build-fuzz/ build-fuzz/corpus tests/fuzz/corpus

# Every C++ source of the tree, build folders left out.
CXX_SOURCES = $(shell find . \( -path './build*' -o -path './.git' \) -prune -o \
    \( -name '*.cpp' -o -name '*.h' \) -print | sort)

format-check:
	@scripts/install-deps format
	@clang-format --dry-run -Werror $(CXX_SOURCES)

format:
	@scripts/install-deps format
	@clang-format -i $(CXX_SOURCES)

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz
