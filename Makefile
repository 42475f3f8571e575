# Entry points: make run, make test (and build, test-sanitize, bench, verify, fuzz,
# install, uninstall, deb).
PACKAGES := cmake ninja-build g++ clang pkg-config libgtest-dev libgmock-dev \
            libbenchmark-dev libncurses-dev libvterm-dev libclang-rt-14-dev \
            groff-base man-db dpkg-dev locales ncurses-term
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
# Warnings as errors: off for users on other compilers, on in CI (.ci/run).
# Read when a build folder is configured (make clean to change it).
WERROR ?= OFF

.PHONY: deps build build-all run test test-sanitize test-cross bench verify fuzz fuzz-ci fault-sweep pictures format clean \
        portable test-portable \
        install uninstall deb

deps:
	@tools/ensure-packages $(PACKAGES)

build/build.ninja: | deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARDOLIN_WERROR=$(WERROR)

# The program alone; build-all adds the tests, tools and benchmarks.
build: deps build/build.ninja
	cmake --build build -j $(JOBS) --target vardolin

build-all: deps build/build.ninja
	cmake --build build -j $(JOBS)

run: build
	./build/vardolin

test: build-all
	ctest --test-dir build --output-on-failure -j $(JOBS)

# The sanitizer and fuzz builds use Debian's clang with its runtime
# (libclang-rt-14-dev, in PACKAGES).
SAN_CC ?= clang
SAN_CXX ?= clang++
SAN_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer

build-sanitize/build.ninja: | deps
	CC=$(SAN_CC) CXX=$(SAN_CXX) cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DVARDOLIN_BENCH=OFF -DVARDOLIN_WERROR=$(WERROR) \
	  -DCMAKE_CXX_FLAGS="-O1 -g $(SAN_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"

test-sanitize: deps build-sanitize/build.ninja
	cmake --build build-sanitize -j $(JOBS)
	@echo "note: under ASan the peak-memory bounds of the fault scenarios are not checked" \
	  "(the figure is the sanitizer's); make test checks them"
	ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

# Each fuzzer for FUZZ_SECONDS on its seed corpus, copied to build-fuzz/corpus
# (which keeps what earlier runs found); crashes land in build-fuzz/.
# FUZZ_WORKERS > 1 runs each fuzzer in that many processes (libFuzzer -fork).
FUZZERS := fuzz_number_scan fuzz_key_decoder fuzz_line_editor fuzz_print_marked
FUZZ_WORKERS ?= 1

build-fuzz/build.ninja: | deps
	CC=$(SAN_CC) CXX=$(SAN_CXX) cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE= \
	  -DVARDOLIN_FUZZ=ON -DVARDOLIN_TESTS=OFF -DVARDOLIN_BENCH=OFF \
	  -DCMAKE_CXX_FLAGS="-O1 -g -D_GLIBCXX_ASSERTIONS -fsanitize=fuzzer-no-link $(SAN_FLAGS)"

fuzz: deps build-fuzz/build.ninja
	cmake --build build-fuzz --target fuzzers -j $(JOBS)
	@set -e; for f in $(FUZZERS); do \
	  case $$f in fuzz_number_scan) len=300;; fuzz_key_decoder) len=512;; \
	    fuzz_line_editor) len=1024;; *) len=2048;; esac; \
	  dict=""; if [ -f fuzz/$$f.dict ]; then dict="-dict=fuzz/$$f.dict"; fi; \
	  fork=""; if [ $(FUZZ_WORKERS) -gt 1 ]; then fork="-fork=$(FUZZ_WORKERS)"; fi; \
	  mkdir -p build-fuzz/corpus/$$f; cp fuzz/corpus/$$f/* build-fuzz/corpus/$$f/; \
	  echo "== $$f, $(FUZZ_SECONDS) s (log: build-fuzz/$$f.log)"; \
	  if ! build-fuzz/fuzz/$$f -max_total_time=$(FUZZ_SECONDS) -max_len=$$len $$dict $$fork \
	      -artifact_prefix=build-fuzz/$$f- -print_final_stats=1 build-fuzz/corpus/$$f \
	      > build-fuzz/$$f.log 2>&1; then \
	    tail -n 40 build-fuzz/$$f.log; exit 1; \
	  fi; \
	  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss)' build-fuzz/$$f.log || true; \
	done

# Every fuzzer for a short time, so that a model out of step with the code
# fails CI.
FUZZ_CI_SECONDS ?= 20
fuzz-ci:
	$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(FUZZ_CI_SECONDS)

# The performance table (README, Performance): the program on a pseudo-terminal
# and through pipes beside GNU units, and the microbenchmarks.
bench: deps build/build.ninja portable
	@tools/ensure-packages units valgrind
	cmake --build build -j $(JOBS) --target vardolin vardolin-bench ptybench
	./build/ptybench --micro ./build/vardolin-bench --portable ./build-portable/vardolin

# Every finite Single through both fields against an exact model (all cores).
verify: deps build/build.ninja
	cmake --build build -j $(JOBS) --target verify-format
	./build/verify-format

# Other CPUs (README, Platforms): cross builds for aarch64 and i686, their unit
# tests, the redirected scenarios, and CROSS_RANDOM random values and
# CROSS_SESSIONS long sessions beside the typed table, compared with build/.
CROSS_PACKAGES := g++-aarch64-linux-gnu g++-i686-linux-gnu qemu-user \
                  libncurses-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64 libvterm-dev:arm64 \
                  libncurses-dev:i386 libgtest-dev:i386 libgmock-dev:i386 libvterm-dev:i386
CROSS_RANDOM ?= 3000
CROSS_SESSIONS ?= 3

test-cross: deps build/build.ninja
	@tools/ensure-packages $(CROSS_PACKAGES)
	cmake --build build -j $(JOBS) --target vardolin e2e_test compare-runs
	WERROR=$(WERROR) tools/test-cross --jobs $(JOBS) --random $(CROSS_RANDOM) \
	  --sessions $(CROSS_SESSIONS)

# The fault-injection sweep (tests/fault/): a short terminal session with one
# kind of call (malloc, write, read, poll, tcsetattr) failing at its N-th use,
# for each N; above FAULT_MALLOC_POINTS and FAULT_CALL_POINTS points an even
# sample, the first and last included (a session has about 200 and 30 today,
# so every point is tried). Prints its table; fails on any point.
FAULT_MALLOC_POINTS ?= 400
FAULT_CALL_POINTS ?= 100
fault-sweep: deps build/build.ninja
	cmake --build build -j $(JOBS) --target fault-sweep
	./build/fault-sweep --jobs $(JOBS) --malloc-points $(FAULT_MALLOC_POINTS) \
	  --call-points $(FAULT_CALL_POINTS)

# build-portable/vardolin: one statically linked file (glibc, libstdc++ and
# ncursesw's archives) for any x86-64 Linux, stripped. It reads the terminal
# database at run time like the normal build; where no description of an
# xterm-like TERM is found, it uses the built-in xterm set.
build-portable/build.ninja: | deps
	cmake -S . -B build-portable -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARDOLIN_WERROR=$(WERROR) \
	  -DVARDOLIN_STATIC=ON -DVARDOLIN_TESTS=OFF -DVARDOLIN_BENCH=OFF -DCMAKE_EXE_LINKER_FLAGS=-s

portable: deps build-portable/build.ninja
	cmake --build build-portable -j $(JOBS) --target vardolin

# The portable build beside the normal one: the redirected scenarios, the
# menu without a terminal database, compare-runs with 0 differences.
test-portable: portable build/build.ninja
	cmake --build build -j $(JOBS) --target vardolin e2e_test compare-runs
	tools/test-portable --jobs $(JOBS) --random $(CROSS_RANDOM) --sessions $(CROSS_SESSIONS)

# Redraw the README's pictures from the screen model.
pictures: deps build/build.ninja
	cmake --build build -j $(JOBS) --target screenshot
	./build/screenshot --write docs

# Install the program, its manual page and its documents below
# $(DESTDIR)$(PREFIX); uninstall removes them again.
PREFIX ?= /usr/local

install: build
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

uninstall: deps build/build.ninja
	DESTDIR="$(DESTDIR)" cmake -DPREFIX="$(PREFIX)" -P build/uninstall.cmake

# build-deb/vardolin_<version>_<arch>.deb from the same install rules, in a
# build of the program alone with Debian's hardening flags, checked by lintian.
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get

build-deb/build.ninja: | deps
	cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARDOLIN_WERROR=$(WERROR) \
	  -DVARDOLIN_TESTS=OFF -DVARDOLIN_BENCH=OFF \
	  -DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) CPPFLAGS) $$($(DEB_FLAGS) CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)"

deb: deps build-deb/build.ninja
	@tools/ensure-packages lintian
	cmake --build build-deb -j $(JOBS) --target vardolin
	rm -f build-deb/vardolin_*.deb
	cd build-deb && cpack -G DEB
	lintian --info build-deb/vardolin_*.deb

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

# Checks only: every tracked C++ file as .clang-format has it, and the naming
# rules of .clang-tidy over every file the build compiles (its headers too).
format-check:
	@tools/ensure-packages clang-format
	git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run --Werror

tidy: build
	@tools/ensure-packages clang-tidy
	run-clang-tidy -quiet -j $(JOBS) -p build -extra-arg=-Wno-ignored-optimization-argument \
	  '$(CURDIR)/(src|tests|tools|bench|fuzz)/' > build/tidy.log 2>&1 || { cat build/tidy.log; exit 1; }
	@echo "tidy: clean"

clean:
	rm -rf build build-sanitize build-fuzz build-deb build-wasm build-web

# --- The web page: build-web/ (index.html and what it loads), the program
# compiled to WebAssembly by Debian's emscripten, xterm.js from npm (versions
# pinned in web/package-lock.json). test-web opens it in headless Chromium.
WEB_PACKAGES := cmake ninja-build emscripten fonts-pc
# Debian's emscripten finds its JavaScript modules (acorn) there.
EM_ENV := NODE_PATH=/usr/share/nodejs

.PHONY: web test-web web-picture

web/node_modules/.package-lock.json: web/package-lock.json
	@command -v npm > /dev/null || tools/ensure-packages npm
	cd web && npm ci --no-audit --no-fund
	@touch $@

build-wasm/build.ninja:
	$(EM_ENV) emcmake cmake -S . -B build-wasm -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DVARDOLIN_TESTS=OFF -DVARDOLIN_BENCH=OFF -DVARDOLIN_WERROR=$(WERROR)

web:
	@tools/ensure-packages $(WEB_PACKAGES)
	@$(MAKE) --no-print-directory web/node_modules/.package-lock.json build-wasm/build.ninja
	$(EM_ENV) cmake --build build-wasm -j $(JOBS)
	node web/assemble.mjs build-wasm build-web
	@echo "open build-web/index.html in a browser"

test-web: web
	@tools/ensure-packages chromium
	node tests/web/browser_test.mjs build-web

# The README's picture of the page.
web-picture: web
	@tools/ensure-packages chromium
	node tests/web/browser_test.mjs build-web --screenshot docs/web-page.png

# --- The program in a real xterm on a virtual X display: the colours of a few
# cells against the PC palette and the user's cursor shape after the end
# (tests/xterm/xterm_test.sh, a few seconds).
XTERM_PACKAGES := xvfb xterm xdotool imagemagick

.PHONY: test-xterm

test-xterm: build
	@tools/ensure-packages $(XTERM_PACKAGES)
	tests/xterm/xterm_test.sh build/vardolin
