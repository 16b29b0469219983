# Set-up and everyday commands. Every target installs missing Debian
# packages first (as root), so each works on a fresh machine.
#
#   make run              build the watermark command and render the bundled
#                         example for screen (out/preview.png) and for
#                         print (out/preview.pdf)
#   make test             configure, build and run every test
#   make test SANITIZE=address   the same in an ASan + UBSan build
#   make bench            run the benchmarks
#   make bench-render     time watermark render against its floor (cairo and
#                         Pango straight) and ImageMagick's convert
#   make bench-hostile    run the command on hostile inputs: status, time, memory
#   make bench-stamp      time watermark stamp against qpdf --overlay and
#                         ImageMagick compositing the same stamp
#   make bench-stamp-service  serve-stamp's requests/s and latency at 1, 4 and
#                         16 clients against a process per request, and its
#                         memory over 10,000 requests; then the load test
#                         (2,000 PDFs behind nginx, one instance killed)
#   make bench-serve      time watermark serve from a save to the new picture
#                         painted in Chromium, and its memory over 1,000 saves
#   make fuzz             build the fuzz targets (clang, libFuzzer)
#   make fuzz-long HOURS=N  run every fuzz target in turn, niced, for N hours
#                         in all; merge their corpora; print executions,
#                         coverage and findings per target
#   make package          build the Debian packages from the tracked files
#                         (build-package/*.deb: libwatermark0.1,
#                         libwatermark-dev, watermark)
#   make install          install into PREFIX (default /usr/local)

BUILD    ?= build
SANITIZE ?=
WERROR   ?= OFF
JOBS     ?= $(shell nproc)
CMAKE_ARGS ?=

ifeq ($(SANITIZE),address)
  BUILD := build-asan
  CMAKE_ARGS += -DWM_SANITIZE=address -DWM_BUILD_BENCH=OFF
endif
ifeq ($(SANITIZE),thread)
  BUILD := build-tsan
  CMAKE_ARGS += -DWM_SANITIZE=thread -DWM_BUILD_BENCH=OFF
endif

.PHONY: deps run test build bench bench-render bench-stamp bench-stamp-service bench-serve bench-hostile fuzz fuzz-long package install clean

deps:
	@./scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DWM_WERROR=$(WERROR) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

run: deps
	cmake -S . -B $(BUILD) -DWM_WERROR=$(WERROR) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS) --target watermark_tool
	@mkdir -p out
	@./$(BUILD)/tools/watermark/watermark render -o out/preview.png
	@./$(BUILD)/tools/watermark/watermark render -o out/preview.pdf

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench:
	@WM_DEPS_BENCH=1 ./scripts/install-deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DWM_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	./build-bench/bench/ini_read_bench
	./build-bench/bench/setup_models_bench
	./build-bench/bench/draw_bound_bench
	./build-bench/bench/text_layout_bench
	./build-bench/bench/text_scale_bench
	./bench/render_bench.py --build build-bench
	./bench/stamp_bench.py --build build-bench
	/usr/bin/python3 bench/serve_bench.py --command build-bench/tools/watermark/watermark
	/usr/bin/python3 bench/stamp_service_bench.py --command build-bench/tools/watermark/watermark
	./bench/hostile_inputs.py build-bench/tools/watermark/watermark

bench-hostile: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DWM_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS) --target watermark_tool
	./bench/hostile_inputs.py build-bench/tools/watermark/watermark

bench-render:
	@WM_DEPS_BENCH=1 ./scripts/install-deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DWM_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS) --target watermark_tool render_floor
	./bench/render_bench.py --build build-bench

bench-serve: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DWM_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS) --target watermark_tool
	/usr/bin/python3 bench/serve_bench.py --command build-bench/tools/watermark/watermark

bench-stamp-service: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DWM_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS) --target watermark_tool
	/usr/bin/python3 bench/stamp_service_bench.py --command build-bench/tools/watermark/watermark
	/usr/bin/python3 bench/stamp_service_load.py --command build-bench/tools/watermark/watermark --requests 2000

bench-stamp:
	@WM_DEPS_BENCH=1 ./scripts/install-deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DWM_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS) --target watermark_tool
	./bench/stamp_bench.py --build build-bench

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DWM_FUZZ=ON -DWM_BUILD_TESTS=OFF \
	  -DWM_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build-fuzz -j $(JOBS)

HOURS ?= 1
fuzz-long: fuzz
	./fuzz/run_long.py --build build-fuzz --hours $(HOURS)

package: deps
	JOBS=$(JOBS) ./scripts/build-package build-package

PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf build build-asan build-tsan build-bench build-fuzz build-package
