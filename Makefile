# make run   - install what is missing, build the release program, start Tonvarra
# make test  - install what is missing, build with sanitizers, run every test
# make bench - install what is missing, build the release benchmarks, run them
# make package - install what is missing, build build/package/tonvarra_VERSION_ARCH.deb

.PHONY: run test bench package deps configure-release clean

deps:
	@scripts/install-deps

configure-release: deps
	@cmake --preset release >/dev/null

run: configure-release
	@cmake --build --preset release --target tonvarra
	@scripts/place-settings build/release/bin
	@build/release/bin/tonvarra

test: deps
	cmake --preset debug
	cmake --build --preset debug
	cmake --preset tsan
	cmake --build --preset tsan
	ctest --preset debug
	ctest --preset tsan

bench: configure-release
	@cmake --build --preset release
	@scripts/run-benchmarks build/release/bin

# Debian's hardening flags, as a Debian build would set them.
package: deps
	@DEB_BUILD_MAINT_OPTIONS=hardening=+all; export DEB_BUILD_MAINT_OPTIONS; \
	CXXFLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)" cmake --preset package >/dev/null
	@cmake --build --preset package --target package
	@lintian --fail-on error build/package/tonvarra_*.deb

clean:
	rm -rf build
