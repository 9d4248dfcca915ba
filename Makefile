# make run   installs what is missing, builds and starts the program on sample/
# make test  installs what is missing, builds and runs every test (plain, ASan+UBSan, TSan)
JOBS   ?= $(shell nproc)
GEN    := -G Ninja
CMAKE_COMMON := $(GEN) -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
NETNS  := scripts/netns-run
# Compile results are shared between checkouts in other folders (CI clones, worktrees).
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
export CCACHE_MAXSIZE ?= 14G
CTEST  := ctest --output-on-failure --timeout 300 -j $(JOBS)
# Unoptimised sanitizer code runs the numeric solvers several times slower.
CTEST_SAN := ctest --output-on-failure --timeout 900 -j $(JOBS)

.PHONY: deps build run test test-plain test-asan test-tsan bench fuzz clean

deps:
	@scripts/install-deps

build/build.ninja:
	cmake -S . -B build $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps build/build.ninja
	cmake --build build -j $(JOBS)

run: build
	scripts/run-sample build

test: deps test-tsan test-asan test-plain

test-plain: build
	cd build && ../$(NETNS) $(CTEST)

# Here each test suite runs in one process (a process takes half a second to start under ASan);
# the plain and TSan stages keep one process per test.
build-asan/build.ninja:
	cmake -S . -B build-asan $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DVORNV_SANITIZE=address -DVORNV_BUILD_BENCH=OFF \
	  -DVORNV_BUILD_PROGRAMS=OFF -DVORNV_TEST_PROCESS_PER_SUITE=ON

test-asan: deps build-asan/build.ninja
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ../$(NETNS) $(CTEST_SAN)

build-tsan/build.ninja:
	cmake -S . -B build-tsan $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DVORNV_SANITIZE=thread -DVORNV_BUILD_BENCH=OFF \
	  -DVORNV_BUILD_PROGRAMS=OFF

# Only the threaded test programs (and the levels they link) are built here.
test-tsan: deps build-tsan/build.ninja
	cmake --build build-tsan -j $(JOBS) --target threads_tests
	cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	  ../$(NETNS) $(CTEST_SAN) -L threads

bench: deps build/build.ninja
	cmake --build build -j $(JOBS) --target benchmarks
	@for b in build/bench/*_bench; do echo "== $$b"; scripts/xvfb-test $$b; done

fuzz:
	@scripts/install-deps --fuzz
	cmake -S . -B build-fuzz $(GEN) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNV_FUZZ=ON -DVORNV_BUILD_BENCH=OFF
	cmake --build build-fuzz -j $(JOBS) --target fuzzers

clean:
	rm -rf build build-asan build-tsan build-fuzz
