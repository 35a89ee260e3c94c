# The two set-up commands: `make run` and `make test`. Both install what is missing first: `make run` what
# building and running the tool needs, `make test` the test tools besides.
BUILD_DIR ?= build
ARGS ?= scan
JOBS ?= $(shell nproc 2>/dev/null || sysctl -n hw.ncpu 2>/dev/null || echo 2)
# The compiler: Clang, the Mac's own (clang++-19 where Debian installed it, else clang++), which builds on
# libc++ everywhere (CMakeLists.txt). CXX=g++ picks another one for a new build tree.
CLANG = $$(command -v clang++-19 || command -v clang++)
# Its C compiler, for the C libraries the build compiles from their sources (libplist).
CLANG_C = $$(command -v clang-19 || command -v clang)

.PHONY: run test build deps test-deps configure bench sanitize clean

deps:
	@scripts/install-deps

test-deps:
	@scripts/install-deps --test

# A tree configured before the test tools were installed is configured again with them.
configure:
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
	  cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_CXX_COMPILER="$${CXX:-$(CLANG)}" -DCMAKE_C_COMPILER="$${CC:-$(CLANG_C)}" \
	    $(CMAKE_ARGS); fi

build: deps
	@$(MAKE) --no-print-directory configure CMAKE_ARGS=-DBRINDLEWICK_BUILD_TESTS=OFF BUILD_DIR=$(BUILD_DIR)
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target brindlewick

run: build
	@$(BUILD_DIR)/brindlewick $(ARGS)

test: test-deps
	@$(MAKE) --no-print-directory configure BUILD_DIR=$(BUILD_DIR)
	@cmake -S . -B $(BUILD_DIR) -DBRINDLEWICK_BUILD_TESTS=ON >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	@JOBS=$(JOBS) scripts/run-checks $(BUILD_DIR)

# Every benchmark, on the program as `make run` builds it, then the edit loop and a clean build (these two
# build the whole tree, which takes a while).
bench: test-deps
	@cmake -S . -B $(BUILD_DIR)-bench -G Ninja -DCMAKE_CXX_COMPILER="$${CXX:-$(CLANG)}" -DCMAKE_C_COMPILER="$${CC:-$(CLANG_C)}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLEWICK_BUILD_BENCH=ON \
	  -DBRINDLEWICK_BUILD_TESTS=OFF
	@cmake --build $(BUILD_DIR)-bench -j $(JOBS)
	@status=0; for b in $(BUILD_DIR)-bench/bench/bench_*; do \
	  if [ -f "$$b" ] && [ -x "$$b" ]; then "$$b" || status=1; fi; \
	done; \
	BUILD_DIR=$(BUILD_DIR)-edit-loop bench/edit-loop.sh || status=1; \
	bench/build-time.sh || status=1; \
	exit $$status

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzz target of fuzz/ for five
# minutes (FUZZ_SECONDS), JOBS at a time, in a build folder of its own; prints the CPU time of each step.
sanitize:
	@scripts/install-deps --sanitize
	@JOBS=$(JOBS) scripts/check-sanitizers $(BUILD_DIR)-sanitize

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-bench $(BUILD_DIR)-edit-loop $(BUILD_DIR)-macos $(BUILD_DIR)-sanitize
