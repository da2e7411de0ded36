# The two commands a new user needs: `make run` and `make test`.
BUILD ?= build
BENCH_BUILD ?= build-release
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := fuzz_file_loaders fuzz_paste fuzz_editor_events
CLANGXX ?= clang++-14
JOBS ?= $(shell nproc)
# CI fails on any compiler warning; elsewhere (another compiler release may
# warn about new things) warnings stay warnings.
WERROR ?= $(if $(CI),ON,OFF)

.PHONY: all deps configure build run test test-asan bench fuzz screenshot clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTILVERO_WERROR=$(WERROR)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/tilvero $(ARGS)

# The sanitized suite runs first and the normal one last, so ctest's summary
# closes the output; a failure in either fails make.
test: build
	@status=0; \
	$(MAKE) --no-print-directory test-asan || status=1; \
	(cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300) || status=1; \
	exit $$status

# The whole tree under clang with ASan + UBSan; the tests get the sanitizer
# options from CMake, so any report fails its test.
$(ASAN_BUILD)/build.ninja: | deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=$(CLANGXX) -DTILVERO_SANITIZE=ON -DTILVERO_WERROR=$(WERROR)

test-asan: $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# Each fuzz target for FUZZ_SECONDS, all at once, starting from the committed
# seeds; new inputs go to $(FUZZ_BUILD)/corpus, crashing ones to
# $(FUZZ_BUILD)/crashes. Fails when any target crashed.
$(FUZZ_BUILD)/build.ninja: | deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=$(CLANGXX) \
	  -DTILVERO_SANITIZE=ON -DTILVERO_FUZZ=ON -DTILVERO_TESTS=OFF

fuzz: $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)
	@for t in $(FUZZ_TARGETS); do \
	  rm -rf $(FUZZ_BUILD)/crashes/$$t; mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/crashes/$$t; \
	  case $$t in fuzz_editor_events) len=2048;; *) len=16384;; esac; \
	  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ./$(FUZZ_BUILD)/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=20 -max_len=$$len -rss_limit_mb=4096 \
	    -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/crashes/$$t/ \
	    $(FUZZ_BUILD)/corpus/$$t fuzz/corpus/$$t >$(FUZZ_BUILD)/$$t.log 2>&1 & \
	done; wait
	@failed=0; for t in $(FUZZ_TARGETS); do \
	  execs=$$(sed -n 's/^stat::number_of_executed_units: *//p' $(FUZZ_BUILD)/$$t.log); \
	  crashes=$$(find $(FUZZ_BUILD)/crashes/$$t -type f | wc -l); \
	  echo "$$t: $${execs:-?} executions, $$crashes crashes (log $(FUZZ_BUILD)/$$t.log)"; \
	  [ "$$crashes" -eq 0 ] && [ -n "$$execs" ] || failed=1; \
	done; exit $$failed

bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTILVERO_TESTS=OFF -DTILVERO_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	bench/run $(BENCH_BUILD)

screenshot: build
	scripts/screenshot $(BUILD)/tilvero docs/screenshot.png

clean:
	rm -rf $(BUILD) $(BENCH_BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
