# The two set-up commands: `make run` and `make test`. Everything else is a
# step of those.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
ASAN_BUILD ?= build-asan
WEB_BUILD ?= build-web
WINDOWS_BUILD ?= build-windows
LINUX_BUILD ?= build-linux
DIST ?= dist
CMAKE_FLAGS ?=
WEB_PORT ?= 8080
# The node that runs emcc finds emscripten's own modules there.
EMSCRIPTEN_ENV = NODE_PATH=/usr/share/nodejs

.PHONY: all setup setup-run build build-run build-asan test test-normal test-asan test-web checks run \
	assets bench bench-web web serve-web windows test-windows linux-static dist test-dist clean

all: build

# What building and playing the intro needs, and everything the tests need.
setup-run:
	@scripts/setup run

setup:
	@scripts/setup test

# The whole native build: engine, tools, tests and benchmarks.
build: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DHERON_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# Just the intro and the asset generator, from the packages of setup-run.
build-run: setup-run
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target intro heron-assets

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

# The WebAssembly build: its own folder, the site in $(BUILD)/web, its demo
# written by the native heron-assets (so it needs the native build).
web: build
	$(EMSCRIPTEN_ENV) emcmake cmake -S . -B $(WEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DHERON_NATIVE_BUILD=$(abspath $(BUILD)) -DHERON_WEB_SITE=$(abspath $(BUILD))/web
	$(EMSCRIPTEN_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

serve-web: web
	@echo "Serving the intro on http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C ends)"
	python3 -m http.server $(WEB_PORT) --bind 127.0.0.1 --directory $(BUILD)/web

# The blit and C-library suites under node and the site in headless Chromium.
test-web: web
	ctest --test-dir $(WEB_BUILD) --output-on-failure -L web

# The Windows build: SDL2, libopenmpt, libpng and GoogleTest built once from
# Debian's source packages into a cache outside the clone
# (scripts/build-deps), then the intro as build-windows/intro.exe. Its tests
# run the programs under wine against the native build's.
windows: setup
	@deps="$$(scripts/build-deps windows)" && \
	cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(abspath cmake/mingw-w64-x86_64.cmake) -DHERON_DEPS="$$deps" \
	  -DHERON_NATIVE_BUILD=$(abspath $(BUILD)) && \
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

test-windows: windows build
	ctest --test-dir $(WINDOWS_BUILD) --output-on-failure -L windows -j $(JOBS)

# The intro for the Linux download: SDL2 and libopenmpt linked statically
# from the same source packages (scripts/build-deps linux-static), the C++
# runtime too; it needs only glibc and, at run time, X11 or Wayland.
linux-static: setup
	@deps="$$(scripts/build-deps linux-static)" && \
	cmake -S . -B $(LINUX_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DHERON_BENCH=OFF \
	  -DCMAKE_PREFIX_PATH="$$deps" "-DCMAKE_EXE_LINKER_FLAGS=-static-libstdc++ -static-libgcc -s" && \
	cmake --build $(LINUX_BUILD) -j $(JOBS) --target intro

# The downloads in dist/, the same bytes every time (scripts/dist).
dist: windows linux-static web
	scripts/dist --out $(DIST) --native $(BUILD) --windows $(WINDOWS_BUILD) --linux $(LINUX_BUILD) \
	  --site $(BUILD)/web --windows-deps "$$(scripts/build-deps --print-prefix windows)" \
	  --linux-deps "$$(scripts/build-deps --print-prefix linux-static)"

# Each download unpacked and run: the zip under wine, the tarball on a
# private Xvfb, the site in headless Chromium.
test-dist: dist
	ctest --test-dir $(WINDOWS_BUILD) --output-on-failure -L dist

# The house format and the order of the rooms.
checks: setup
	scripts/check-format
	scripts/check-layers

test: checks test-normal test-asan test-web test-windows test-dist

# A fresh folder each time, so a picture that changed its format never
# leaves an old file of the same base name for the lookup to find.
assets: build-run
	rm -rf $(BUILD)/demo
	$(BUILD)/tools/assets/heron-assets $(BUILD)/demo

run: assets
	cd $(BUILD)/demo && ../intro/intro

bench: build bench-web
	@for b in $(BUILD)/bench/*/*_bench; do [ -x "$$b" ] && "$$b"; done
	$(BUILD)/bench/intro/intro_draw --compare

# Native drawing speed (the intro on a null sink) against the web build's
# capture mode, in one run.
bench-web: web
	node web/test/bench_web.mjs --site $(BUILD)/web --native $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WEB_BUILD) $(WINDOWS_BUILD) $(DIST)
