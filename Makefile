# The two commands a new user needs: `make run` and `make test`; then
# `make install`, `make package`, `make bench`, `make fuzz`.
BUILD ?= build
RUN_BUILD ?= build-run
DEB_BUILD ?= build-deb
PREFIX ?= /usr/local
BENCH_BUILD ?= build-release
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := fuzz_file_loaders fuzz_paste fuzz_editor_events fuzz_x11_selection \
	fuzz_convert_bmp fuzz_convert_png fuzz_convert_gif fuzz_convert_bdf fuzz_convert_psf fuzz_convert_gzip \
	fuzz_picture_import fuzz_convert_zx_screen fuzz_convert_xbin fuzz_convert_pcbin fuzz_convert_ansi
# The distribution's default clang (the "clang" package's clang++), whose
# runtime libclang-rt-dev installs.
CLANGXX ?= clang++
JOBS ?= $(shell nproc)
# CI fails on any compiler warning; elsewhere (another compiler release may
# warn about new things) warnings stay warnings.
WERROR ?= $(if $(CI),ON,OFF)

.PHONY: all deps deps-run deps-test deps-bench deps-fuzz deps-package configure build \
	build-run run install package test test-asan bench fuzz screenshot clean

all: build

DEPS_TARGETS := deps-run deps-test deps-bench deps-fuzz deps-package
deps: deps-test
$(DEPS_TARGETS): deps-%:
	@scripts/install-deps $*

# The debug build with the test suites.
$(BUILD)/build.ninja: | deps-test
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTILVERO_WERROR=$(WERROR)

configure: deps-test $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The optimised editor alone, for `make run` and `make install`: it needs
# only the build and runtime packages.
$(RUN_BUILD)/build.ninja: | deps-run
	cmake -S . -B $(RUN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF

build-run: deps-run $(RUN_BUILD)/build.ninja
	cmake --build $(RUN_BUILD) -j $(JOBS)

# Without a display Qt would abort with a page of messages; one line says why.
run:
	@scripts/check-display
	@$(MAKE) --no-print-directory build-run
	./$(RUN_BUILD)/tilvero $(ARGS)

# make install [PREFIX=/usr/local] [DESTDIR=staging directory]
install: build-run
	DESTDIR="$(DESTDIR)" cmake --install $(RUN_BUILD) --prefix "$(PREFIX)"

# The Debian package, built by debhelper from a copy of the tree in
# $(DEB_BUILD)/ and checked by lintian; the .deb lands in $(DEB_BUILD)/.
package: deps-package
	JOBS=$(JOBS) scripts/build-deb $(DEB_BUILD)

# The sanitized suite runs first and the normal one last, so ctest's summary
# closes the output; a failure in either fails make.
test: build
	@status=0; \
	$(MAKE) --no-print-directory test-asan || status=1; \
	(cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300) || status=1; \
	exit $$status

# The whole tree under clang with ASan + UBSan; the tests get the sanitizer
# options from CMake, so any report fails its test.
$(ASAN_BUILD)/build.ninja: | deps-test
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=$(CLANGXX) -DTILVERO_SANITIZE=ON -DTILVERO_WERROR=$(WERROR)

test-asan: $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# Each fuzz target for FUZZ_SECONDS, all at once, starting from the committed
# seeds; new inputs go to $(FUZZ_BUILD)/corpus, crashing ones to
# $(FUZZ_BUILD)/crashes. Fails when any target crashed.
$(FUZZ_BUILD)/build.ninja: | deps-fuzz
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=$(CLANGXX) \
	  -DTILVERO_SANITIZE=ON -DTILVERO_FUZZ=ON -DTILVERO_TESTS=OFF

fuzz: $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)
	@for t in $(FUZZ_TARGETS); do \
	  rm -rf $(FUZZ_BUILD)/crashes/$$t; mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/crashes/$$t; \
	  case $$t in fuzz_editor_events) len=2048;; fuzz_convert_bmp|fuzz_convert_gif|fuzz_convert_bdf) len=65536;; *) len=16384;; esac; \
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

bench: deps-bench
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTILVERO_TESTS=OFF -DTILVERO_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	bench/run $(BENCH_BUILD)

screenshot: build
	scripts/screenshot $(BUILD)/tilvero docs/screenshot.png
	scripts/screenshot $(BUILD)/tilvero docs/screenshot-multicolour.png multicolour
	scripts/screenshot $(BUILD)/tilvero docs/screenshot-cell-colours.png cell-colours
	scripts/screenshot $(BUILD)/tilvero docs/screenshot-block.png block

clean:
	rm -rf $(BUILD) $(RUN_BUILD) $(BENCH_BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(DEB_BUILD)
