# Entry points: make (the program), make run, make test; make help lists every
# target. A target added here gets its line in HELP below (a test checks it).
PACKAGES := cmake ninja-build g++ clang pkg-config libgtest-dev libgmock-dev \
            libbenchmark-dev libncurses-dev libvterm-dev libclang-rt-14-dev \
            groff-base man-db dpkg-dev locales ncurses-term
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
# Warnings as errors: off for users on other compilers, on in CI (.ci/run).
# Read when a build folder is configured (make clean to change it).
WERROR ?= OFF
# The build configurations are the presets of CMakePresets.json, one build
# folder each (docs/testing.md); $(call configure,<preset>[,<more options>]).
configure = cmake --preset $(1) -DVARDOLIN_WERROR=$(WERROR) $(2)

.DEFAULT_GOAL := all

.PHONY: all help deps build build-all run test test-sanitize test-cross coverage bench verify fuzz fuzz-ci fault-sweep pictures format clean \
        portable test-portable \
        install uninstall deb deb-reproducible

# One line per target, for make help.
define HELP
  make               the program (build/vardolin), then where it is and the main targets
  make all           the same
  make run           installs what is missing, builds, runs build/vardolin, tells its status
  make test          builds everything and runs every test (ctest)
  make help          this list
  make deps          installs the Debian packages the build needs (as root)
  make build         the program alone, build/vardolin
  make build-all     the program, the tests, the tools and the benchmarks
  make test-sanitize every test under AddressSanitizer and UBSan (build-sanitize/)
  make coverage      lines and branches the tests run, per folder, against the floors
  make fuzz          each libFuzzer target for FUZZ_SECONDS (default 60), new inputs merged
  make fuzz-ci       each fuzz target for 20 s, as CI runs them
  make bench         the performance table (docs/performance.md)
  make verify        every finite single through both number fields, against an exact model
  make test-cross    aarch64 and i686 builds checked against this one
  make fault-sweep   a short terminal session with each allocation and call failing in turn
  make portable      build-portable/vardolin, statically linked
  make test-portable the portable build checked beside the normal one
  make pictures      redraws the README's pictures from the screen model
  make install       the program, its manual page and documents into PREFIX (/usr/local)
  make uninstall     removes them again (same PREFIX and DESTDIR)
  make deb           build-deb/vardolin_<version>_<arch>.deb, checked by lintian
  make deb-reproducible  make deb, then the package built again in another tree, compared byte for byte
  make format        clang-format over every C++ file
  make format-check  only checks the formatting
  make tidy          clang-tidy's naming rules over every file the build compiles
  make clean         removes every build folder
  make web           the web page in build-web/ (emscripten)
  make test-web      the web page in headless Chromium
  make web-picture   redraws the README's picture of the web page
  make test-xterm    the program in a real xterm under Xvfb
  make windows       build-windows/vardolin.exe for the Windows console (mingw-w64)
  make test-windows  the Windows build and its tests under wine, compared with this one
endef
export HELP

all: build
	@echo "Built build/vardolin (run it with: build/vardolin)."
	@echo "Main targets: make run (start it), make test (every test), make install,"
	@echo "make deb (a Debian package); make help lists them all."

help:
	@echo "$$HELP"

deps:
	@tools/ensure-packages $(PACKAGES)

build/build.ninja: | deps
	$(call configure,release)

# The program alone; build-all adds the tests, tools and benchmarks.
build: deps build/build.ninja
	cmake --build build -j $(JOBS) --target vardolin

build-all: deps build/build.ninja
	cmake --build build -j $(JOBS)

# The program's status in one plain line (a run that ends in an error report
# is not a failed build); make itself succeeds.
run: build
	@status=0; ./build/vardolin || status=$$?; \
	case $$status in \
	  0) name="" ;; 1) name=" (the screen could not be set up)" ;; \
	  2) name=" (a wrong argument)" ;; 5) name=" (Illegal function call)" ;; \
	  6) name=" (Overflow)" ;; 11) name=" (Division by zero)" ;; \
	  14) name=" (Out of string space)" ;; 62) name=" (Input past end of file)" ;; \
	  100) name=" (standard input could not be read)" ;; \
	  101) name=" (standard output could not be written)" ;; \
	  130) name=" (*Break*, or SIGINT)" ;; 255) name=" (a low-level fault)" ;; \
	  *) name=""; [ $$status -gt 128 ] && name=" (signal SIG$$(kill -l $$((status - 128))))" ;; \
	esac; \
	echo "vardolin ended with status $$status$$name"

test: build-all
	ctest --test-dir build --output-on-failure -j $(JOBS)

# The sanitizer and fuzz builds use Debian's clang with its runtime
# (libclang-rt-14-dev, in PACKAGES); SAN_CXX=... names another clang.
SAN_CXX ?=
san_compiler = $(if $(SAN_CXX),-DCMAKE_CXX_COMPILER=$(SAN_CXX))

build-sanitize/build.ninja: | deps
	$(call configure,sanitize,$(san_compiler))

test-sanitize: deps build-sanitize/build.ninja
	cmake --build build-sanitize -j $(JOBS)
	@echo "note: under ASan the peak-memory bounds of the fault scenarios are not checked" \
	  "(the figure is the sanitizer's); make test checks them"
	ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

# Lines, branches and functions of src/ that the tests run, per folder, from
# a gcc --coverage build in build-coverage/ (the counters of runs that a
# signal ends are written before it); fails below the floors, today's
# figures, so that coverage cannot fall unseen.
COVERAGE_FLOOR ?= 96.1 86.7 97.4

build-coverage/build.ninja: | deps
	$(call configure,coverage)

coverage: deps build-coverage/build.ninja
	@tools/ensure-packages gcovr
	cmake --build build-coverage -j $(JOBS)
	find build-coverage -name '*.gcda' -delete
	ctest --test-dir build-coverage --output-on-failure -j $(JOBS)
	tools/coverage-report build-coverage --jobs $(JOBS) --floor $(COVERAGE_FLOOR)

# Each fuzzer for FUZZ_SECONDS on its seed corpus, copied to build-fuzz/corpus
# (which keeps what earlier runs found); crashes land in build-fuzz/.
# FUZZ_WORKERS > 1 runs each fuzzer in that many processes (libFuzzer -fork).
# Then the committed corpus fuzz/corpus/<fuzzer> is replaced by the smallest
# set of its inputs and the new ones that covers as much (libFuzzer -merge=1),
# ready to commit; FUZZ_MERGE=0 leaves it alone (fuzz-ci).
FUZZERS := fuzz_number_scan fuzz_key_decoder fuzz_line_editor fuzz_print_marked
FUZZ_WORKERS ?= 1
FUZZ_MERGE ?= 1

build-fuzz/build.ninja: | deps
	$(call configure,fuzz,$(san_compiler))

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
	  if [ $(FUZZ_MERGE) = 1 ]; then \
	    rm -rf build-fuzz/merged/$$f; mkdir -p build-fuzz/merged/$$f; \
	    if ! build-fuzz/fuzz/$$f -merge=1 -max_len=$$len build-fuzz/merged/$$f \
	        fuzz/corpus/$$f build-fuzz/corpus/$$f > build-fuzz/$$f-merge.log 2>&1; then \
	      tail -n 20 build-fuzz/$$f-merge.log; exit 1; \
	    fi; \
	    before=$$(ls fuzz/corpus/$$f | wc -l); \
	    rm -f fuzz/corpus/$$f/*; cp build-fuzz/merged/$$f/* fuzz/corpus/$$f/; \
	    echo "   fuzz/corpus/$$f: $$before inputs before, $$(ls fuzz/corpus/$$f | wc -l) after the merge"; \
	  fi; \
	done

# Every fuzzer for a short time, so that a model out of step with the code
# fails CI.
FUZZ_CI_SECONDS ?= 20
fuzz-ci:
	$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(FUZZ_CI_SECONDS) FUZZ_MERGE=0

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
	$(call configure,portable)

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
build-deb/build.ninja: | deps
	eval "$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)" && \
	  $(call configure,deb)

# The package's file times are the last commit's (SOURCE_DATE_EPOCH, unless
# given), so the same source gives the same bytes.
DEB_EPOCH = $(or $(SOURCE_DATE_EPOCH),$(shell git log -1 --format=%ct 2>/dev/null))

deb: deps build-deb/build.ninja
	@tools/ensure-packages lintian
	cmake --build build-deb -j $(JOBS) --target vardolin
	rm -f build-deb/vardolin_*.deb
	cd build-deb && epoch="$(DEB_EPOCH)" && if [ -n "$$epoch" ]; then \
	  export SOURCE_DATE_EPOCH="$$epoch"; fi && cpack -G DEB
	lintian --info build-deb/vardolin_*.deb

# make deb twice, in two copies of the source (as it is now) in folders of
# their own, the packages compared byte for byte (a few minutes).
deb-reproducible: deb
	tools/deb-reproducible --jobs $(JOBS) --epoch "$(DEB_EPOCH)"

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
	  -extra-arg=-Wno-unknown-warning-option \
	  '$(CURDIR)/(src|tests|tools|bench|fuzz)/' > build/tidy.log 2>&1 || { cat build/tidy.log; exit 1; }
	@echo "tidy: clean"

clean:
	rm -rf build build-sanitize build-fuzz build-deb build-wasm build-web build-windows build-coverage

# --- The web page: build-web/ (index.html and what it loads), the program
# compiled to WebAssembly by Debian's emscripten, xterm.js from npm (versions
# pinned in web/package-lock.json). test-web opens it in headless Chromium.
WEB_PACKAGES := cmake ninja-build emscripten fonts-pc fonttools
# Debian's emscripten finds its JavaScript modules (acorn) there.
EM_ENV := NODE_PATH=/usr/share/nodejs

.PHONY: web test-web web-picture

web/node_modules/.package-lock.json: web/package-lock.json
	@command -v npm > /dev/null || tools/ensure-packages npm
	cd web && npm ci --no-audit --no-fund
	@touch $@

build-wasm/build.ninja:
	$(EM_ENV) emcmake $(call configure,wasm)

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
	node tests/web/browser_test.mjs build-web --screenshot docs/web-page.png \
	  --phone-screenshot docs/web-phone.png

# --- The program in a real xterm on a virtual X display: the colours of a few
# cells against the PC palette and the user's cursor shape after the end
# (tests/xterm/xterm_test.sh, a few seconds).
XTERM_PACKAGES := xvfb xterm xdotool imagemagick

.PHONY: test-xterm

test-xterm: build
	@tools/ensure-packages $(XTERM_PACKAGES)
	tests/xterm/xterm_test.sh build/vardolin

# --- Windows (README, Platforms): build-windows/vardolin.exe with Debian's
# mingw-w64, statically linked (no DLL to ship). test-windows runs it and its
# tests under wine with no display (tools/test-windows) and compares
# WINDOWS_RANDOM random values and WINDOWS_SESSIONS long sessions beside the
# typed table with build/.
WINDOWS_PACKAGES := cmake ninja-build g++-mingw-w64-x86-64-posix googletest
WINDOWS_TEST_PACKAGES := wine wine64
WINDOWS_RANDOM ?= 300
WINDOWS_SESSIONS ?= 1

.PHONY: windows test-windows

build-windows/build.ninja:
	$(call configure,windows)

windows:
	@tools/ensure-packages $(WINDOWS_PACKAGES)
	@$(MAKE) --no-print-directory build-windows/build.ninja
	cmake --build build-windows -j $(JOBS) --target vardolin

test-windows: deps build/build.ninja
	@tools/ensure-packages $(WINDOWS_PACKAGES) $(WINDOWS_TEST_PACKAGES)
	@$(MAKE) --no-print-directory build-windows/build.ninja
	cmake --build build -j $(JOBS) --target vardolin e2e_test compare-runs pty-convert
	cmake --build build-windows -j $(JOBS)
	tools/test-windows --jobs $(JOBS) --random $(WINDOWS_RANDOM) --sessions $(WINDOWS_SESSIONS)
