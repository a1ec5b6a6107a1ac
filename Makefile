# Build, run and test the client. `make run` and `make test` install what is
# missing first (scripts/install-deps), so both work on a fresh Debian 12.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps ui build build-test run test test-unit test-ui test-service test-scripts test-e2e bench clean

deps:
	bash scripts/install-deps

# The page is built again only when one of its sources changed.
UI_SOURCES := $(shell find ui/src ui/public -type f 2>/dev/null) ui/index.html ui/package.json \
	ui/package-lock.json ui/vite.config.ts ui/tailwind.config.js ui/postcss.config.js ui/tsconfig.json \
	config/build-settings.json

ui: ui/dist/index.html

ui/dist/index.html: $(UI_SOURCES)
	npm --prefix ui run build

build: ui
	cmake -S . -B build -G Ninja -DPM_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

build-test: ui
	cmake -S . -B build-test -G Ninja -DPM_ENABLE_AUTOMATION=ON -DPM_BUILD_TESTS=ON $(CMAKE_FLAGS)
	cmake --build build-test -j $(JOBS)

run: deps build
	bash scripts/run-local

test: deps build-test
	bash scripts/test-all

test-unit:
	bash scripts/test-all unit

test-ui:
	bash scripts/test-all ui

test-service:
	bash scripts/test-all service

test-scripts:
	bash scripts/test-all scripts

test-e2e:
	bash scripts/test-all e2e

# The benchmarks capture a full-HD virtual screen; bench/exam-cpu measures
# the client mid-exam in the real window.
bench: build-test
	bash scripts/install-deps bench
	tests/e2e/lib/xvfb ./build-test/pm_bench
	bash bench/exam-cpu
	npm --prefix ui run bench

clean:
	rm -rf build build-test ui/dist
