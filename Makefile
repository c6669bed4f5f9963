# Orvalis 2.0: set up, build, run and test.
#   make run      build an optimised program and run it in demo-run/
#   make test     unit and terminal tests (sanitizers), then the fuzz runs
#   make build    debug build only          make bench    run the benchmarks
#   make install  install the program, stripped (PREFIX=/usr/local)
#   make deb      build the Debian package in build/deb/ and check it with lintian
#   make autopkgtest  build it, install it and run its autopkgtest (root; null server)
#   make setup    install missing Debian packages (to build and run)     make clean

JOBS      ?= $(shell nproc)
FUZZ_JOBS ?= $(shell n=$$(nproc); [ $$n -gt 8 ] && n=8; echo $$n)
PREFIX    ?= /usr/local
DEMO_DIR  ?= demo-run

# Sanitizer settings for every program the tests start, the binary run
# inside the pseudo-terminal included: leaks stay fatal except those of
# ncurses itself, listed in tests/lsan.supp.
export ASAN_OPTIONS  := detect_leaks=1:detect_stack_use_after_return=1
export LSAN_OPTIONS  := suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS := print_stacktrace=1:halt_on_error=1

RELEASE_BIN := $(CURDIR)/build/release/orvalis2
MAKEFLAGS   += --no-print-directory

.NOTPARALLEL:
.PHONY: all setup build release run test test-debug fuzz bench install deb autopkgtest clean format format-check

all: build

setup:
	@scripts/setup.sh

build: setup
	@scripts/setup.sh --test
	cmake --preset debug
	cmake --build --preset debug -j$(JOBS)

release: setup
	@cmake --preset release --log-level=WARNING
	@cmake --build --preset release -j$(JOBS) --target orvalis2

# The demo folder is made once from the template; after that it is the
# user's, and is never overwritten.
run: release
	@[ -e $(DEMO_DIR) ] || cp -R demo $(DEMO_DIR)
	@cd $(DEMO_DIR) && exec $(RELEASE_BIN)

test: format-check test-debug fuzz

# Every C and C++ file as clang-format 14 (installed by setup) writes it with .clang-format;
# `make format` rewrites them so, `make format-check` fails on any that differs.
CLANG_FORMAT := clang-format-14
FORMAT_FILES  = find src tests bench fuzz -name '*.c' -o -name '*.cpp' -o -name '*.h'

format: setup
	@scripts/setup.sh --test
	@$(FORMAT_FILES) | xargs $(CLANG_FORMAT) -i

format-check: setup
	@scripts/setup.sh --test
	@$(FORMAT_FILES) | xargs $(CLANG_FORMAT) --dry-run -Werror \
	  || { echo "Unformatted files: run 'make format'." >&2; exit 1; }

test-debug: build
	ctest --preset debug

fuzz: setup
	@scripts/setup.sh --test
	cmake --preset fuzz
	cmake --build --preset fuzz -j$(JOBS)
	@if ctest --preset fuzz -N | grep -q '^Total Tests: 0$$'; then \
	  echo "No fuzz targets yet (fuzz/*_fuzz.cpp)."; \
	else \
	  echo "ctest --preset fuzz -j$(FUZZ_JOBS)"; ctest --preset fuzz -j$(FUZZ_JOBS); \
	fi

bench: setup
	@scripts/setup.sh --bench
	cmake --preset bench
	cmake --build --preset bench -j$(JOBS) --target run_benchmarks

install: release
	cmake --install build/release --prefix $(PREFIX) --strip

# The package is built from a copy of the tree under build/deb/, where its files are left:
# orvalis2_<version>_<arch>.deb and the source package beside it.
deb: setup
	@scripts/setup.sh --package
	@JOBS=$(JOBS) scripts/build-deb.sh --lintian build/deb

# The package's own tests (debian/tests) against the package installed here, by autopkgtest's
# null server: apt installs the package and what the tests depend on, and removes the
# package again afterwards.
autopkgtest: setup
	@scripts/setup.sh --package
	@JOBS=$(JOBS) scripts/autopkgtest.sh build/deb

clean:
	rm -rf build/debug build/release build/bench build/fuzz build/deb
