# The two set-up commands: `make run` and `make test`. Everything else is a
# step of those.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
ASAN_BUILD ?= build-asan
CMAKE_FLAGS ?=

.PHONY: all setup build build-asan test test-normal test-asan run assets bench clean

all: build

setup:
	@scripts/setup

build: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# The sanitizer build uses clang, which also builds the fuzz targets.
build-asan: setup
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DHERON_SANITIZE=ON -DHERON_FUZZ=ON -DHERON_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test-normal: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: build-asan
	ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

test: test-normal test-asan

# A fresh folder each time, so a picture that changed its format never
# leaves an old file of the same base name for the lookup to find.
assets: build
	rm -rf $(BUILD)/demo
	$(BUILD)/tools/assets/heron-assets $(BUILD)/demo

run: assets
	@if [ -x $(BUILD)/intro/intro ]; then cd $(BUILD)/demo && ../intro/intro; \
	else echo "The intro program is not built yet; the demo assets are in $(BUILD)/demo."; fi

bench: build
	@for b in $(BUILD)/bench/*/*_bench; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
