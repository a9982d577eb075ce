# The two commands of the README:
#   make demo   set up this machine, build, and run the demo exchange
#   make check  set up this machine, build, and run every test
# Both install missing Debian packages first (scripts/setup.sh).

JOBS ?= $(shell nproc)

PRESETS := default asan tsan
# The device targets: cross builds whose suites run under qemu.
CROSS := aarch64 armhf armhf-time64 i386
# The builds whose libzu.so has an ABI baseline in tests/abi/baselines/.
ABI_PRESETS := default $(CROSS)

.PHONY: setup build demo docs samples check check-packaging valgrind $(addprefix test-,$(PRESETS)) \
  cross $(addprefix cross-,$(CROSS)) abi-libraries abi-check abi-update fuzz bench mutate install clean

setup:
	./scripts/setup.sh

build: setup
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

# The demo needs only the zu tool and the library it links.
demo: setup
	cmake --preset default
	cmake --build --preset default -j $(JOBS) --target zu_tool
	./scripts/demo.sh build/default

# The reference: build/default/docs/doxygen/html and build/default/docs/man.
docs: setup
	cmake --preset default
	cmake --build --preset default -j $(JOBS) --target docs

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

# The examples build against an installed tree; Android.bp must parse, be
# formatted and build what CMake builds, with the same flags.
check-packaging: test-default
	./scripts/check-examples.sh build/default
	./scripts/check-modem.sh build/default
	./scripts/check-android-bp.sh build/default

# valgrind memcheck over the default build's test programs.
valgrind: test-default
	./scripts/valgrind.sh build/default

# cross-TARGET: build one device target with Debian's cross compiler and run
# its suite under qemu, in a private binfmt_misc instance so that the tests
# can start target programs.
$(addprefix cross-,$(CROSS)): cross-%: setup
	cmake --preset $*
	cmake --build --preset $* -j $(JOBS)
	./scripts/with-qemu-binfmt.sh ctest --preset $*

# cross: all four side by side, sharing the cores; each one's output is
# printed when it ends.
cross:
	$(MAKE) --no-print-directory --output-sync=target -j 4 JOBS=$$(( ($(JOBS) + 3) / 4 )) \
	  $(addprefix cross-,$(CROSS))

# libzu.so of every ABI preset, then its ABI against its baseline; after a
# change of the ABI made on purpose, abi-update writes the new baselines.
abi-libraries: setup
	for preset in $(ABI_PRESETS); do \
	  cmake --preset $$preset > /dev/null && cmake --build --preset $$preset --target zu -j $(JOBS) || exit 1; \
	done
abi-check: abi-libraries
	./scripts/abi-baseline.sh check $(ABI_PRESETS)
abi-update: abi-libraries
	./scripts/abi-baseline.sh update $(ABI_PRESETS)

check: test-default check-packaging valgrind cross abi-check test-asan test-tsan fuzz

bench: setup
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	./scripts/bench.sh build/bench

# Plants faults one at a time in src/ (TOOLS=1: tools/zu/ too), rebuilds, runs
# the suites and reports each fault they did not notice. Not part of check.
mutate: setup
	python3 scripts/mutate.py --sample $(or $(MUTANTS),150) --seed $(or $(SEED),1) \
	  --jobs $(JOBS) $(if $(TOOLS),--tools) $(if $(ONLY),--only $(ONLY))

install: build
	cmake --install build/default --prefix $(or $(PREFIX),/usr/local)

clean:
	rm -rf build
