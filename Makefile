# make run   - install what is missing, build the release program, start Tonvarra
# make test  - install what is missing, build with sanitizers, run every test
#              (the fuzz harnesses for TONVARRA_FUZZ_SECONDS = 20 s each)
# make bench - install what is missing, build the release benchmarks, run them
# make fuzz  - run every fuzz harness for FUZZ_SECONDS (600) each, keeping the corpus
# make package - install what is missing, build build/package/tonvarra_VERSION_ARCH.deb

FUZZ_SECONDS ?= 600

.PHONY: run test bench fuzz package deps configure-release clean

deps:
	@scripts/install-deps

configure-release: deps
	@cmake --preset release >/dev/null

run: configure-release
	@cmake --build --preset release --target tonvarra
	@scripts/place-settings build/release/bin
	@# Without a display the program only prints how to start it; that answer is no failure of make.
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ]; then build/release/bin/tonvarra || true; else build/release/bin/tonvarra; fi

test: deps
	cmake --preset debug
	cmake --build --preset debug
	cmake --preset tsan
	cmake --build --preset tsan
	cmake --preset fuzz
	cmake --build --preset fuzz
	ctest --preset debug
	ctest --preset tsan
	ctest --preset fuzz

# The program's benchmark runs on the bench preset's build, whose program
# times each stage of a message; the others on the plain release build.
bench: configure-release
	@cmake --build --preset release
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench --target bench_program
	@scripts/run-benchmarks build/bench/bin build/release/bin

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz
	scripts/fuzz $(FUZZ_SECONDS)

# Debian's hardening flags, as a Debian build would set them.
package: deps
	@DEB_BUILD_MAINT_OPTIONS=hardening=+all; export DEB_BUILD_MAINT_OPTIONS; \
	CXXFLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)" cmake --preset package >/dev/null
	@cmake --build --preset package --target package
	@lintian --fail-on error build/package/tonvarra_*.deb

clean:
	rm -rf build
