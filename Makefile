# A thin wrapper over CMake. `make` builds the program and the tool, `make run ARGS="..."` runs
# the program, `make python` builds the Python module (`make notebook` opens its example in
# Jupyter), `make web` the page without a server (WebAssembly, in BUILD/web/), `make test` runs
# every test (the page without a server's too when its packages are installed), `make bench`
# the benchmarks; CI adds format-check,
# tidy, test-asan, test-tsan and fuzz; `make help` lists every target and variable. Each target
# first installs the Debian packages it needs (scripts/install-deps) and configures build/ with
# only the parts it builds, so `make` and `make run` need no test or benchmark library, nor the
# Python module's; switching between them reconfigures build/ and rebuilds only what changed.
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
# PYTHON=OFF leaves the Python module out of `make install`, for a machine without pybind11.
PYTHON ?= ON

# What `make help` says of each variable; each target says it in a `##` comment on its own line.
VARIABLES = ARGS BUILD JOBS WERROR WITH_BENCH PREFIX DESTDIR PYTHON FUZZ_SECONDS
about_ARGS = the program's arguments for `make run`
about_BUILD = the build folder of build, run, test, bench, install and uninstall
about_JOBS = how many files compile, and how many tests run, at once
about_WERROR = ON turns compiler warnings into errors, as in CI
about_WITH_BENCH = ON has `make test` build the benchmarks too
about_PREFIX = where install puts the files and uninstall looks for them
about_DESTDIR = a staging folder put before PREFIX, for install and uninstall
about_PYTHON = OFF leaves the Python module out of install
about_FUZZ_SECONDS = how long `make fuzz` runs

.PHONY: all build run python notebook web test bench install uninstall test-asan test-tsan fuzz \
    format format-check tidy screenshot clean help

# $(call configure,DIR,PACKAGE SETS,CMAKE OPTIONS)
configure = scripts/install-deps $(2) && \
    cmake -S . -B $(1) -DTRISOLO_WERROR=$(WERROR) $(3) >/dev/null
compile = scripts/build $(1) -j $(JOBS) $(2)

all: build ## the default: the same as build

build: ## builds the program and the tool in BUILD/
	@$(call configure,$(BUILD),run,-DCMAKE_BUILD_TYPE=Release -DTRISOLO_TESTS=OFF -DTRISOLO_BENCH=OFF \
	    -DTRISOLO_PYTHON=OFF)
	@$(call compile,$(BUILD))

run: build ## builds, then runs the program with ARGS
	@$(BUILD)/trisolo $(ARGS)

# The module for Debian's /usr/bin/python3: PYTHONPATH=BUILD/python /usr/bin/python3 imports it.
python: ## builds the programs and the Python module trisolo, in BUILD/python/trisolo
	@$(call configure,$(BUILD),run python,-DCMAKE_BUILD_TYPE=Release -DTRISOLO_TESTS=OFF \
	    -DTRISOLO_BENCH=OFF -DTRISOLO_PYTHON=ON)
	@$(call compile,$(BUILD))

# The example notebook in Debian's Jupyter (jupyter-notebook), whose kernel is that same
# /usr/bin/python3, with the module just built on its path. As root Jupyter wants to be told.
notebook: python ## builds the Python module, then opens the example notebook in Jupyter with it
	@PYTHONPATH="$(abspath $(BUILD))/python$${PYTHONPATH:+:$$PYTHONPATH}" jupyter-notebook \
	    $(if $(filter 0,$(shell id -u)),--allow-root) examples/learn-tic-tac-toe.ipynb

# The page without a server: the engine compiled with Debian's emscripten in BUILD/wasm/, and
# the site (serve's page with the browser's own api.js, the engine, its worker) in BUILD/web/,
# for any static file server: `python3 -m http.server -d BUILD/web`.
web: ## builds the page without a server in BUILD/web/ (WebAssembly, Debian's emscripten)
	@scripts/install-deps web
	@scripts/build-web $(BUILD) $(JOBS) $(WERROR)

# The page without a server is built and tested only where its packages (the web set) are.
web_if_there = if scripts/install-deps --check web; then scripts/build-web $(BUILD) $(JOBS) $(WERROR); fi

test: ## builds everything with the tests, then runs them all (ctest)
	@$(call configure,$(BUILD),test $(if $(filter ON,$(WITH_BENCH)),bench),\
	    -DCMAKE_BUILD_TYPE=Release -DTRISOLO_TESTS=ON -DTRISOLO_BENCH=$(WITH_BENCH) -DTRISOLO_PYTHON=ON)
	@$(call compile,$(BUILD))
	@$(web_if_there)
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: ## builds the benchmarks, then runs them and the whole-run benchmarks
	@$(call configure,$(BUILD),bench,-DCMAKE_BUILD_TYPE=Release -DTRISOLO_TESTS=OFF -DTRISOLO_BENCH=ON \
	    -DTRISOLO_PYTHON=ON)
	@$(call compile,$(BUILD))
	@$(BUILD)/bench/bench_minimax --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
	@python3 bench/training_bench.py $(BUILD)/trisolo
	@python3 bench/train_bench.py $(BUILD)
	@python3 bench/eval_bench.py $(BUILD)
	@python3 bench/serve_bench.py $(BUILD)
	@python3 bench/serve_bench.py $(BUILD) --slow 100
	@python3 bench/console_bench.py --current $(BUILD)/trisolo
	@/usr/bin/python3 bench/python_bench.py $(BUILD)
	@$(web_if_there)
	@if [ -f $(BUILD)/web/engine.wasm ]; then /usr/bin/python3 bench/web_bench.py $(BUILD); fi

# `make install PREFIX=... DESTDIR=...`, the same as `cmake --install build --prefix ...`; with
# the Python module unless PYTHON=OFF.
install: $(if $(filter ON,$(PYTHON)),python,build) ## builds, then installs into DESTDIR/PREFIX
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# `make uninstall PREFIX=... DESTDIR=...`, with the PREFIX and DESTDIR of the install, removes
# the files the last install from $(BUILD) put there, as CMake listed them in its manifest (each
# under the prefix, without DESTDIR), the byte code Python made of its Python files, and the
# folders of trisolo's own that it leaves empty (share/doc/trisolo, the module's trisolo);
# folders shared with other programs stay. It refuses, touching nothing, when that install went
# to another prefix or none of its files is there.
MANIFEST = $(BUILD)/install_manifest.txt
uninstall: ## removes what the last install from BUILD/ put into DESTDIR/PREFIX
	@set -e; \
	if [ ! -f "$(MANIFEST)" ]; then \
	    echo "uninstall: no $(MANIFEST): nothing was installed from $(BUILD)/" >&2; exit 1; \
	fi; \
	prefix=$$(realpath -m -s "$(PREFIX)"); found=0; \
	while IFS= read -r f || [ -n "$$f" ]; do \
	    case $$(realpath -m -s "$$f") in \
	        "$$prefix"/*) ;; \
	        *) echo "uninstall: $(MANIFEST) lists $$f, not under PREFIX $$prefix:" \
	               "give the PREFIX of the install" >&2; exit 1 ;; \
	    esac; \
	    if [ -e "$(DESTDIR)$$f" ] || [ -L "$(DESTDIR)$$f" ]; then found=1; fi; \
	done < "$(MANIFEST)"; \
	if [ $$found = 0 ]; then \
	    echo "uninstall: none of the files in $(MANIFEST) is under $(DESTDIR)$$prefix:" \
	         "give the DESTDIR of the install" >&2; exit 1; \
	fi; \
	while IFS= read -r f || [ -n "$$f" ]; do \
	    f=$$(realpath -m -s "$$f"); \
	    echo "-- Removing: $(DESTDIR)$$f"; rm -f "$(DESTDIR)$$f"; \
	    d=$$(dirname "$(DESTDIR)$$f"); \
	    case $$f in \
	        */trisolo/*.py) rm -f "$$d/__pycache__/$$(basename "$$f" .py)".*.pyc; \
	                        rmdir "$$d/__pycache__" 2>/dev/null || true ;; \
	    esac; \
	    while :; do \
	        case /$${d#"$(DESTDIR)$$prefix"/} in */trisolo | */trisolo/*) ;; *) break ;; esac; \
	        rmdir "$$d" 2>/dev/null || break; d=$$(dirname "$$d"); \
	    done; \
	done < "$(MANIFEST)"

ASAN = address,undefined
# The tests again under AddressSanitizer and UndefinedBehaviorSanitizer; the Python module is
# left out, since an instrumented extension would need the sanitizer's runtime preloaded into
# an interpreter that is not instrumented (the C++ it binds runs under the sanitizers in the
# unit and end-to-end tests).
test-asan: ## every test again under AddressSanitizer and UBSan, in build-asan/
	@$(call configure,build-asan,test,-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRISOLO_BENCH=OFF \
	    -DTRISOLO_PYTHON=OFF -DTRISOLO_WEB_TESTS=OFF -DTRISOLO_SANITIZE=$(ASAN))
	@$(call compile,build-asan)
	@cd build-asan && ctest --output-on-failure -j $(JOBS)

# The tests that start threads (label `threads`), under ThreadSanitizer; tests/tsan.supp says
# what it leaves out and why.
test-tsan: ## the tests that start threads under ThreadSanitizer, in build-tsan/
	@$(call configure,build-tsan,test,-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRISOLO_BENCH=OFF \
	    -DTRISOLO_PYTHON=OFF -DTRISOLO_WEB_TESTS=OFF -DTRISOLO_SANITIZE=thread)
	@$(call compile,build-tsan)
	@cd build-tsan && TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	    ctest --output-on-failure -j $(JOBS) -L threads

# The data file reader under libFuzzer (clang), from the seed files in tests/fuzz/corpus.
# clang is chosen when build-fuzz/ is first configured.
fuzz: ## fuzzes the data file reader for FUZZ_SECONDS (clang, libFuzzer), in build-fuzz/
	@export CXX=clang++ && $(call configure,build-fuzz,fuzz,-DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DTRISOLO_BENCH=OFF)
	@$(call compile,build-fuzz,--target fuzz_datafile)
	@mkdir -p build-fuzz/corpus
	@build-fuzz/tests/fuzz_datafile -max_total_time=$(FUZZ_SECONDS) -malloc_limit_mb=64 -timeout=10 \
	    -print_final_stats=1 -artifact_prefix=build-fuzz/ build-fuzz/corpus tests/fuzz/corpus

# Every C++ source of the tree, build folders left out.
CXX_SOURCES = $(shell find . \( -path './build*' -o -path './.git' \) -prune -o \
    \( -name '*.cpp' -o -name '*.h' \) -print | sort)

format-check: ## fails if a C++ file is not as clang-format (.clang-format) would write it
	@scripts/install-deps format
	@clang-format --dry-run -Werror $(CXX_SOURCES)

format: ## rewrites every C++ file with clang-format
	@scripts/install-deps format
	@clang-format -i $(CXX_SOURCES)

# clang-tidy with the checks of .clang-tidy over every file the build compiles, the tests and
# benchmarks included, from the compile commands of build-tidy/. That folder is configured, not
# built, with clang, whose warning options are those clang-tidy knows; clang is chosen when
# build-tidy/ is first configured.
tidy: ## clang-tidy (.clang-tidy) over every compiled file, in build-tidy/
	@export CXX=clang++ && $(call configure,build-tidy,test bench tidy,-DCMAKE_BUILD_TYPE=Debug \
	    -DTRISOLO_TESTS=ON -DTRISOLO_BENCH=ON -DTRISOLO_PYTHON=ON)
	@scripts/tidy build-tidy $(JOBS)

# The docs' pictures of the page, from headless Chromium: a table trained part of the way,
# certified from the page, and a game against it with the values on (the README's); and a run
# from an empty table watched at the page's pace (docs/serve.md's). Not part of `make test`,
# which leaves the tree as it found it.
screenshot: ## refreshes docs/serve.png and docs/serve-watch.png, the pictures of the page
	@scripts/install-deps test
	@$(call configure,$(BUILD),run,-DCMAKE_BUILD_TYPE=Release -DTRISOLO_PYTHON=OFF)
	@$(call compile,$(BUILD))
	@/usr/bin/python3 tests/e2e/test_serve_browser.py $(BUILD)/trisolo-tools --screenshot docs/serve.png \
	    docs/serve-watch.png

clean: ## removes every build folder
	rm -rf $(BUILD) build-asan build-tsan build-fuzz build-tidy build-pip

# A value in single quotes for the shell.
quote = '$(subst ','\'',$(1))'

help: ## this list: the targets, then the variables with their values now
	@echo "make [TARGET ...] [VARIABLE=value ...]"
	@echo "Targets:"
	@awk -F':.*## ' '/^[a-z][a-z-]*:.*## / { printf "  %-13s %s\n", $$1, $$2 }' \
	    $(firstword $(MAKEFILE_LIST))
	@echo "Variables (value now):"
	@$(foreach v,$(VARIABLES),printf '  %-13s %s (%s)\n' $(v) $(call quote,$(about_$(v))) \
	    $(call quote,$(if $($(v)),$($(v)),empty));)
