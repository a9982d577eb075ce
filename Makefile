# The two commands of the README:
#   make demo   set up this machine, build, and run the demo exchange
#   make check  set up this machine, build, and run every test
# Both install missing Debian packages first (scripts/setup.sh).

JOBS ?= $(shell nproc)

PRESETS := default asan tsan

.PHONY: setup build demo samples check check-packaging valgrind $(addprefix test-,$(PRESETS)) fuzz bench install clean

setup:
	./scripts/setup.sh

build: setup
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

demo: build
	./scripts/demo.sh build/default

# The sample device logs of examples/, written anew by the library itself.
samples: build
	./scripts/capture-samples.sh build/default

# test-default, test-asan, test-tsan: configure, build and test one preset.
$(addprefix test-,$(PRESETS)): test-%: setup
	cmake --preset $*
	cmake --build --preset $* -j $(JOBS)
	ctest --preset $*

fuzz: setup
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	./scripts/fuzz.sh build/fuzz $(or $(FUZZ_SECONDS),30)

# The examples build against an installed tree; Android.bp must parse and be formatted.
check-packaging: test-default
	./scripts/check-examples.sh build/default
	./scripts/check-android-bp.sh

# valgrind memcheck over the default build's test programs.
valgrind: test-default
	./scripts/valgrind.sh build/default

check: test-default check-packaging valgrind test-asan test-tsan fuzz

bench: setup
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	./scripts/bench.sh build/bench

install: build
	cmake --install build/default --prefix $(or $(PREFIX),/usr/local)

clean:
	rm -rf build
