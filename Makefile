# The two commands a new user needs: `make run` and `make test`.
BUILD ?= build
BENCH_BUILD ?= build-release
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test test-asan bench fuzz screenshot clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/tilvero $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTILVERO_TESTS=OFF -DTILVERO_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	bench/run $(BENCH_BUILD)

screenshot: build
	scripts/screenshot $(BUILD)/tilvero docs/screenshot.png

clean:
	rm -rf $(BUILD) $(BENCH_BUILD) $(ASAN_BUILD)
