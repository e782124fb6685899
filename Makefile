# The two commands a newcomer needs: `make run` and `make test`.
# Both install what is missing first (scripts/install-deps).
BUILD ?= build/debug
RELEASE ?= build/release
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test run bench clean

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@bash scripts/run-tests $(BUILD)

run: build
	@$(BUILD)/src/main/tamsivane

bench: deps
	@cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMSIVANE_TESTS=OFF >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS)
	@bash scripts/run-bench $(RELEASE)

clean:
	rm -rf build
