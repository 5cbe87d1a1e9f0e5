# Thin wrapper over CMake and Ninja: `make` installs what is missing, then builds.
.PHONY: all deps build run run-sysop test bench fuzz install uninstall deb clean

BUILD      := build
TEST_BUILD := build-test
BENCH_BUILD:= build-bench
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 60
DEMO_DIR   := $(BUILD)/demo
PREFIX     ?= /usr/local
# Under the prefix; the install() rules in CMakeLists.txt put them there.
INSTALLED  := bin/quipwall share/man/man1/quipwall.1 share/doc/quipwall/examples/QUIPWALL.CFG
DEB_BUILD  := build-deb

all: build

deps:
	@./tools/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQW_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)

run: build
	@mkdir -p $(DEMO_DIR)
	@[ -f $(DEMO_DIR)/QUIPWALL.CFG ] || cp demo/QUIPWALL.CFG $(DEMO_DIR)/
	@cd $(DEMO_DIR) && ../quipwall

# The same local session with the caller named as the sysop, through a
# local drop file, so the sysop's (*) Delete a line entry shows.
run-sysop: build
	@mkdir -p $(DEMO_DIR)
	@[ -f $(DEMO_DIR)/QUIPWALL.CFG ] || cp demo/QUIPWALL.CFG $(DEMO_DIR)/
	@cp demo/DOOR.SYS $(DEMO_DIR)/
	@cd $(DEMO_DIR) && QUIPWALL_SHELL=1 ../quipwall DOOR.SYS

test:
	@./tools/install-deps.sh test
	@cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQW_SANITIZE=ON >/dev/null
	@cmake --build $(TEST_BUILD)
	@cd $(TEST_BUILD) && ctest --output-on-failure -j2

bench:
	@./tools/install-deps.sh bench
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQW_TESTS=OFF -DQW_BENCH=ON >/dev/null
	@cmake --build $(BENCH_BUILD)
	@for b in $(BENCH_BUILD)/*_bench; do echo "== $$b"; $$b || exit 1; done

fuzz:
	@./tools/install-deps.sh fuzz
	@CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQW_TESTS=OFF -DQW_FUZZ=ON >/dev/null
	@# Only the fuzzers: the rest of the program is not needed here. The list
	@# comes from the sources, as the build folder also holds the new-* corpora.
	@# The kept corpus takes only inputs that reach code it did not reach.
	@cmake --build $(FUZZ_BUILD) --target $(basename $(notdir $(wildcard fuzz/*_fuzzer.cc)))
	@for name in $(basename $(notdir $(wildcard fuzz/*_fuzzer.cc))); do \
	  f=$(FUZZ_BUILD)/$$name; mkdir -p fuzz/corpus/$$name $(FUZZ_BUILD)/new-$$name; \
	  echo "== $$name for $(FUZZ_SECONDS)s"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -max_len=4096 $(FUZZ_BUILD)/new-$$name fuzz/corpus/$$name || exit 1; \
	  $$f -merge=1 -use_counters=0 -use_value_profile=0 fuzz/corpus/$$name $(FUZZ_BUILD)/new-$$name >/dev/null 2>&1; \
	done

# DESTDIR, when given, is put in front of every installed path (staging).
# The binary is installed stripped: the build keeps its debug information.
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

uninstall:
	rm -f $(addprefix "$(DESTDIR)$(PREFIX)/,$(addsuffix ",$(INSTALLED)))
	@rmdir "$(DESTDIR)$(PREFIX)/share/doc/quipwall/examples" "$(DESTDIR)$(PREFIX)/share/doc/quipwall" 2>/dev/null || true

# quipwall_<version>_<arch>.deb in build-deb/, built from debian/ by
# dpkg-buildpackage -b on a copy of the sources (its log beside it), with
# Debian's hardening flags, and checked with lintian. DEBFULLNAME and
# DEBEMAIL, when set, name the maintainer. The project has no licence yet,
# so lintian's missing copyright file is the one error let through.
deb:
	@./tools/install-deps.sh deb
	@./tools/build-deb.sh $(DEB_BUILD)
	@lintian --fail-on error --suppress-tags no-copyright-file $(DEB_BUILD)/quipwall_*.deb

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(DEB_BUILD)
