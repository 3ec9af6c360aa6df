# The two commands: `make run` and `make test`.
.PHONY: run test deps build build-asan unit-test asan-test api-test browser-test desktop-test bench clean

BUILD_DIR ?= build
ASAN_DIR ?= build-asan
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true

run: deps build
	@scripts/run.sh $(BUILD_DIR)

test: deps build build-asan
	@scripts/test.sh $(BUILD_DIR) $(ASAN_DIR)

deps:
	@scripts/install-deps.sh

build:
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@ninja -C $(BUILD_DIR)

build-asan:
	@cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTORIX_SANITIZE=ON -DVANTORIX_DESKTOP=OFF -DVANTORIX_BENCH=OFF >/dev/null
	@ninja -C $(ASAN_DIR)

unit-test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -L unit

asan-test: build-asan
	@cd $(ASAN_DIR) && ctest --output-on-failure -L unit

api-test: build
	@VANTORIX_BACKEND=$(CURDIR)/$(BUILD_DIR)/vantorix-backend /usr/bin/python3 -m pytest -q tests/api

bench: build
	@scripts/bench.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR)
