# Thin wrapper around CMake. `make run` and `make test` set a fresh Debian 12 machine up first.
# `make package` builds the Debian packages kavo, kavo-webview, kavo-media and kavo-recognition
# (<package>_<version>_amd64.deb) in a folder of their own (PACKAGE_DIR), optimised and with
# Debian's hardening flags.
BUILD_DIR ?= build
BUILD_TYPE ?= Test
BENCH_DIR ?= build-bench
PACKAGE_DIR ?= build-package
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test package bench backend-venv clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

backend-venv: deps
	@test -x backend/.venv/bin/python3 || python3 -m venv backend/.venv

run: build backend-venv
	$(BUILD_DIR)/kavo

test: build backend-venv
	@bash scripts/run-tests.sh $(BUILD_DIR) $(JOBS)

# Its own build, with the build dependencies only.
package:
	@bash scripts/build-package.sh $(PACKAGE_DIR) $(JOBS)

# Benchmarks: an optimised build of their own, beside the test build.
bench: deps
	@cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVO_BENCH=ON -DBUILD_TESTING=OFF > /dev/null
	@cmake --build $(BENCH_DIR) -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR) $(BENCH_DIR) $(PACKAGE_DIR)
