# The two set-up commands: `make run` and `make test`. Both install what is missing first.
BUILD_DIR ?= build
ARGS ?= scan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test build deps configure bench clean

deps:
	@scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then cmake -S . -B $(BUILD_DIR) -G Ninja; fi

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@$(BUILD_DIR)/brindlewick $(ARGS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Every benchmark in a Release build; BENCH_BUILD=1 also times a clean build (several minutes).
bench: deps
	@cmake -S . -B $(BUILD_DIR)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRINDLEWICK_BUILD_BENCH=ON -DBRINDLEWICK_BUILD_TESTS=ON
	@cmake --build $(BUILD_DIR)-bench -j $(JOBS)
	@for b in $(BUILD_DIR)-bench/bench/bench_*; do [ -x "$$b" ] && "$$b"; done
	@if [ -n "$(BENCH_BUILD)" ]; then bench/build-time.sh 3; fi

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-bench
