# The two commands a newcomer needs: `make run` and `make test`.
# Both install what is missing first (scripts/install-deps); once that has
# passed, it runs again only when its lists change or the npm folder or the
# toolkit's source is gone.
BUILD ?= build/debug
RELEASE ?= build/release
JOBS ?= $(shell nproc)
DEPS_STAMP := build/.deps-installed
DEPS_INPUTS := scripts/install-deps scripts/npm-packages.json scripts/npm-packages.lock.json

.PHONY: all deps configure build program test run bench clean

all: build

deps:
	@if [ ! -f $(DEPS_STAMP) ] || [ ! -d third_party/npm/node_modules ] || \
	    [ ! -f third_party/imgui/.version ] || \
	    [ -n "$$(find $(DEPS_INPUTS) -newer $(DEPS_STAMP))" ]; then \
	  bash scripts/install-deps && mkdir -p build && touch $(DEPS_STAMP); \
	fi

# Once configured, Ninja reruns CMake itself when a CMakeLists changes.
configure: deps
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null

# Everything: the program, its tests, benchmarks and tools.
build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The program alone: the executable and the parts it loads.
program: configure
	@cmake --build $(BUILD) -j $(JOBS) --target tamsivane

test: build
	@bash scripts/run-tests $(BUILD)

run: program
	@$(BUILD)/src/main/tamsivane

bench: deps
	@cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMSIVANE_TESTS=OFF >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS)
	@bash scripts/run-bench $(RELEASE)

clean:
	rm -rf build
