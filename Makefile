# The two commands of the README:
#   make run   installs what is missing, builds, writes demo recordings once and starts the player
#   make test  installs what is missing, builds and runs every test (also under AddressSanitizer)
JOBS      ?= $(shell nproc)
BUILD     ?= build
ASAN      ?= build-asan
GENERATOR ?= Ninja
DEMO      ?= $(HOME)/.local/share/korvane/demo

.PHONY: run test deps build build-asan test-main test-asan clean

deps:
	@bash tools/install-deps.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -G $(GENERATOR)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

$(ASAN)/CMakeCache.txt: | deps
	cmake -S . -B $(ASAN) -G $(GENERATOR) -DKORVANE_QT=OFF -DKORVANE_SANITIZE=address -DKORVANE_BENCH=OFF

build-asan: deps $(ASAN)/CMakeCache.txt
	cmake --build $(ASAN) -j $(JOBS)

test-main: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

test-asan: build-asan
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) --timeout 900

test: test-main test-asan

run: build
	@if [ -x $(BUILD)/bin/korvane ]; then \
	  if [ -x $(BUILD)/bin/recgen ] && [ ! -d "$(DEMO)" ]; then \
	    echo "Writing demo recordings to $(DEMO) (once)"; \
	    $(BUILD)/bin/recgen demo "$(DEMO)"; \
	  fi; \
	  exec $(BUILD)/bin/korvane "$(DEMO)"; \
	else \
	  echo "The player program is not built yet. Built so far, in $(BUILD)/bin:"; \
	  ls $(BUILD)/bin; \
	  echo "Run 'make test' to run every test."; \
	fi

clean:
	rm -rf $(BUILD) $(ASAN)
