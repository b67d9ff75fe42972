# The two commands of the README:
#   make run   installs what the program needs and is missing, builds it, writes demo recordings once
#              and starts it
#   make test  installs what the tests need too, builds and runs every test (also under the sanitizers)
JOBS      ?= $(shell nproc)
BUILD     ?= build
ASAN      ?= build-asan
TSAN      ?= build-tsan
ASANQT    ?= build-asan-qt
GENERATOR ?= Ninja
# Where a user looks: in the home folder, not hidden.
DEMO      ?= $(HOME)/korvane-demo

# What every build folder of these commands shares, for a build from nothing on a small machine:
# warnings as errors; line tables as debug information, enough for sanitizer reports and backtraces
# and cheaper to compile and link than full debug information; lld as the linker when it is
# installed. The sanitizer passes compile their libraries in a few unity files each (a third of
# their compiler time; local helpers of the same name in two files of a library must be kept apart,
# UNITY=OFF compiles each source alone); the full build always compiles each source alone, as the
# program is built elsewhere. The sanitizer passes compile their test programs at -O0 (about 40 % of
# the compiler time of -O2 for those files; the sanitizers check unoptimised code at least as
# closely, the libraries under test keep -O2, and the full build compiles the tests at -O2 with
# its warnings; SAN_TEST_OPT= leaves them at -O2). Benchmarks are left out, as nothing in these
# passes runs them (BENCH=ON, when build/ is first configured, builds them too).
UNITY        ?= ON
SAN_TEST_OPT ?= -O0
BENCH        ?= OFF
# Looked for where a build folder is configured, after the install step that brings lld: these
# variables are expanded there, not when this file is read.
LINKER    ?= $(if $(shell command -v ld.lld),lld)
CMAKE_OPTIONS  = -G $(GENERATOR) -DKORVANE_WERROR=ON -DKORVANE_LINKER=$(LINKER) \
                 -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
SAN_OPTIONS    = $(CMAKE_OPTIONS) -DCMAKE_UNITY_BUILD=$(UNITY) -DKORVANE_TEST_OPTIMIZE=$(SAN_TEST_OPT)

.PHONY: run test deps deps-program build build-program build-asan test-main test-asan test-tsan test-asan-engine test-xdisplay clean

# Every package of the install script (the tests' too), or only the program's.
deps:
	@bash tools/install-deps.sh all

deps-program:
	@bash tools/install-deps.sh program

# $(BUILD) is configured by whichever of build and build-program comes first: without the tests
# when the program alone is built, whose packages may not be installed; build turns them on.
configure_build = test -f $(BUILD)/CMakeCache.txt || \
	cmake -S . -B $(BUILD) $(CMAKE_OPTIONS) -DKORVANE_BENCH=$(BENCH) -DKORVANE_TESTS=$(1)

# The program, its tools and every test.
build: deps
	$(call configure_build,ON)
	grep -qx 'KORVANE_TESTS:BOOL=ON' $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DKORVANE_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)

# Only what the program runs: the program with its libraries, plug-ins and run-time files, and the
# generator of the demo recordings.
build-program: deps-program
	$(call configure_build,OFF)
	cmake --build $(BUILD) -j $(JOBS) --target korvane recgen

$(ASAN)/CMakeCache.txt: | deps
	cmake -S . -B $(ASAN) $(SAN_OPTIONS) -DKORVANE_QT=OFF -DKORVANE_SANITIZE=address -DKORVANE_BENCH=OFF

build-asan: deps $(ASAN)/CMakeCache.txt
	cmake --build $(ASAN) -j $(JOBS)

# Each pass keeps its temporary files (fixture folders, Qt's runtime folder, the home and XDG folders
# each test program makes itself, tests/support/TestHome.h) in tmp/ of its build folder, emptied
# when the pass starts: a test killed by a sanitizer leaves nothing in /tmp or in the user's home.
# $(call fresh_tmp,<build folder>) empties it; $(call tmp_env,<build folder>) points the tests at it.
fresh_tmp = rm -rf $(abspath $(1))/tmp && mkdir -p -m 700 $(abspath $(1))/tmp/runtime
tmp_env = TMPDIR=$(abspath $(1))/tmp TEST_TMPDIR=$(abspath $(1))/tmp XDG_RUNTIME_DIR=$(abspath $(1))/tmp/runtime

test-main: build
	$(call fresh_tmp,$(BUILD))
	cd $(BUILD) && $(call tmp_env,$(BUILD)) ctest --output-on-failure -j $(JOBS) --timeout 600

# The leak check leaves out the blocks of dynamic thread-local storage (intercept_tls_get_addr=0):
# with Debian 12's compiler runtime and C library its record of them can hold a block that is not
# one (seen: "DTLS 18 at 0x1e2-0x24000012e4" for the main thread of the export tests), and the leak
# checker then crashes at exit ("Tracer caught signal 11") after every test has passed. Leaving those
# blocks out can only add leak reports (a pointer held there alone would count as leaked), never
# hide one.
test-asan: build-asan
	$(call fresh_tmp,$(ASAN))
	cd $(ASAN) && $(call tmp_env,$(ASAN)) ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) --timeout 900

# The playback engine's threads, callbacks and stops under ThreadSanitizer, with the program's folder
# search, list loader and channel strip, which hand results between threads, and the base layer's
# handle table and kernel objects that all of them share: only the targets their
# tests need (Qt itself is not instrumented: the layer hands queued calls to the UI thread under a lock
# of its own that the sanitizer sees; tests/engine/tsan.supp names what remains of uninstrumented
# libraries).
TSAN_TARGETS := engine_tests engine_fake_tests recqels recvrn appmain_search_lists appmain_search_worker \
                appmain_list_load_loader appcurves_channel_record base_tests
TSAN_TESTS   := ^(Engine|SearchLists\.|SearchWorker\.|ListLoad|Strip\.|HandleTable\.|Sync\.)
$(TSAN)/CMakeCache.txt: | deps
	cmake -S . -B $(TSAN) $(SAN_OPTIONS) -DKORVANE_SANITIZE=thread -DKORVANE_BENCH=OFF

test-tsan: deps $(TSAN)/CMakeCache.txt
	cmake --build $(TSAN) -j $(JOBS) --target $(TSAN_TARGETS)
	$(call fresh_tmp,$(TSAN))
	cd $(TSAN) && $(call tmp_env,$(TSAN)) QT_QPA_PLATFORM=offscreen TSAN_OPTIONS="suppressions=$(CURDIR)/tests/engine/tsan.supp halt_on_error=1" ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)' --timeout 900

# The engine's tests (damaged recordings, bad handles, stops) and the curves' (hostile name records,
# bad channels, tiny windows) under AddressSanitizer and UBSan. Leak checking is off: Qt's offscreen
# platform keeps allocations until exit.
ASANQT_TARGETS := engine_tests engine_fake_tests recqels recvrn appcurves_draw_primitives appcurves_time_scale \
                  appcurves_curve_windows appcurves_channel_record appcurves_curve_dialog
ASANQT_TESTS   := ^(Engine|DrawPrimitives\.|TimeScale\.|CurveWindow\.|SpeedCurve\.|SensorCurve\.|InputCurve\.|Strip\.|CurvePanel\.)
$(ASANQT)/CMakeCache.txt: | deps
	cmake -S . -B $(ASANQT) $(SAN_OPTIONS) -DKORVANE_SANITIZE=address -DKORVANE_BENCH=OFF

test-asan-engine: deps $(ASANQT)/CMakeCache.txt
	ASAN_OPTIONS=detect_leaks=0 cmake --build $(ASANQT) -j $(JOBS) --target $(ASANQT_TARGETS)
	$(call fresh_tmp,$(ASANQT))
	cd $(ASANQT) && $(call tmp_env,$(ASANQT)) QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) -R '$(ASANQT_TESTS)' --timeout 900

# The real program on Xvfb with a window manager and without one, driven by real X input and read
# back from the screen (tests/xdisplay): dialogs and menus clicked with the mouse, clips converted and
# GPS data exported (read back: lengths, rows against the generator's drive), the File page's recording
# menu, the map zoomed and dragged, printing to a PDF, a language change and its restart. The test's
# own limit applies; a failure ends it at once with its reason, and screenshots in $KORVANE_SHOTS.
test-xdisplay: build
	$(call fresh_tmp,$(BUILD))
	cd $(BUILD) && $(call tmp_env,$(BUILD)) KORVANE_XDISPLAY=1 ctest --output-on-failure -L xdisplay

# Every pass runs even when an earlier one failed; the result says which failed, and how long
# each pass took.
TEST_PASSES := test-main test-asan test-tsan test-asan-engine test-xdisplay

test:
	@failed=""; \
	for pass in $(TEST_PASSES); do \
	  start=$$(date +%s); \
	  if $(MAKE) --no-print-directory $$pass; then result=passed; else result=FAILED; failed="$$failed $$pass"; fi; \
	  echo "== $$pass: $$result in $$(( $$(date +%s) - start )) s"; \
	done; \
	if [ -n "$$failed" ]; then echo "== make test: failed:$$failed"; exit 1; fi; \
	echo "== make test: every pass passed"

# The program itself switches the web engine's sandbox off when it runs as root.
run: build-program
	@if [ ! -d "$(DEMO)" ]; then \
	  echo "Writing demo recordings to $(DEMO) (once)"; \
	  rm -rf "$(DEMO).part" && $(BUILD)/bin/recgen demo "$(DEMO).part" && mv "$(DEMO).part" "$(DEMO)"; \
	fi
	exec $(BUILD)/bin/korvane "$(DEMO)"

clean:
	rm -rf $(BUILD) $(ASAN) $(TSAN) $(ASANQT)
