# Thin wrapper around CMake. `make run` and `make test` set a fresh Debian 12 machine up first.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test backend-venv clean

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

clean:
	rm -rf $(BUILD_DIR)
