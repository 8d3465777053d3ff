# The two commands of the README: `make run ARGS="..."` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# With no ARGS, `make run` is a short training run: Q-learning against minimax, four workers of
# 1000 games each, learning into agents.dat.
ARGS ?= 6 agents.dat 1000 0.3 0.8 4

.PHONY: run test build deps configure bench test-asan test-tsan fuzz clean
FUZZ_SECONDS ?= 60

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@echo "Building trisolo in $(BUILD)/ ..."
	@cmake --build $(BUILD) -j $(JOBS) >$(BUILD)/build.log 2>&1 || { cat $(BUILD)/build.log; exit 1; }

run: build
	@$(BUILD)/trisolo $(ARGS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@$(BUILD)/bench/bench_minimax --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
	@python3 bench/training_bench.py $(BUILD)/trisolo
	@python3 bench/console_bench.py --current $(BUILD)/trisolo

# The tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRISOLO_BENCH=OFF \
	    -DTRISOLO_SANITIZE=address,undefined >/dev/null
	@echo "Building trisolo with sanitizers in build-asan/ ..."
	@cmake --build build-asan -j $(JOBS) >build-asan/build.log 2>&1 || { cat build-asan/build.log; exit 1; }
	@cd build-asan && ctest --output-on-failure -j $(JOBS)

# The data file reader under libFuzzer (clang), from the seed files in tests/fuzz/corpus.
fuzz: deps
	@CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRISOLO_BENCH=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_datafile >build-fuzz/build.log 2>&1 || { cat build-fuzz/build.log; exit 1; }
	@mkdir -p build-fuzz/corpus
	@build-fuzz/tests/fuzz_datafile -max_total_time=$(FUZZ_SECONDS) -malloc_limit_mb=64 -timeout=10 \
	    -print_final_stats=1 -artifact_prefix=build-fuzz/ build-fuzz/corpus tests/fuzz/corpus

# The tests that run threads, under ThreadSanitizer.
test-tsan: deps
	@cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRISOLO_BENCH=OFF \
	    -DTRISOLO_SANITIZE=thread >/dev/null
	@echo "Building trisolo with ThreadSanitizer in build-tsan/ ..."
	@cmake --build build-tsan -j $(JOBS) >build-tsan/build.log 2>&1 || { cat build-tsan/build.log; exit 1; }
	@cd build-tsan && TSAN_OPTIONS="halt_on_error=1" ctest --output-on-failure -j $(JOBS) -R 'Threads|threads'

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz
