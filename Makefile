# make run   - install what is missing, build the release program, start Tonvarra
# make test  - install what is missing, build with sanitizers, run every test
#              (the fuzz harnesses for TONVARRA_FUZZ_SECONDS = 20 s each)
# make bench - install what is missing, build the release benchmarks, run them
# make fuzz  - run every fuzz harness for FUZZ_SECONDS (600) each, keeping the corpus

FUZZ_SECONDS ?= 600

.PHONY: run test bench fuzz deps configure-release clean

deps:
	@scripts/install-deps

configure-release: deps
	@cmake --preset release >/dev/null

run: configure-release
	@cmake --build --preset release --target tonvarra
	@scripts/place-settings build/release/bin
	@scripts/start build/release/bin/tonvarra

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

bench: configure-release
	@cmake --build --preset release
	@scripts/run-benchmarks build/release/bin

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz
	scripts/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
