# make run   - install what is missing, build the release program, start Tonvarra
# make test  - install what is missing, build with sanitizers, run every test
# make bench - install what is missing, build the release benchmarks, run them

.PHONY: run test bench deps configure-release clean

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
	ctest --preset debug
	ctest --preset tsan

# The program's benchmark runs on the bench preset's build, whose program
# times each stage of a message; the others on the plain release build.
bench: configure-release
	@cmake --build --preset release
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench --target bench_program
	@scripts/run-benchmarks build/bench/bin build/release/bin

clean:
	rm -rf build
