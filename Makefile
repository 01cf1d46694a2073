# Entry points: `make run`, `make test`, `make bench`, `make screenshots`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: deps configure build run test bench screenshots sanitize tsan clean

deps:
	@scripts/install-deps

$(BUILD_DIR)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Only what it starts: the two programs and their data; `make test` builds the rest.
run: configure
	cmake --build $(BUILD_DIR) --target korvane korvane-gui korvane_data -j $(JOBS)
	$(BUILD_DIR)/korvane

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

bench: build
	cmake --build $(BUILD_DIR) --target benches -j $(JOBS)
	@# Every bench runs; the target fails at the end when any goal was missed.
	@failed=""; for b in $(BUILD_DIR)/bench/*_bench; do echo "== $$b"; $$b || failed="$$failed $$(basename $$b)"; done; \
	  if [ -n "$$failed" ]; then echo "goals missed or benches failed:$$failed"; exit 1; fi

# Every window in each theme, drawn under a virtual X server into $(BUILD_DIR)/screenshots.
screenshots: build
	scripts/screenshots $(BUILD_DIR)

# The whole suite built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, in a folder of its own; not part of `make test`.
# (`make test CXX=clang++ BUILD_DIR=build-clang` runs the plain suite built with clang.)
SANITIZE_DIR ?= build-sanitize
# Without the vptr check: it probes memory through a pipe, so it reports every
# virtual call as bad while descriptors are exhausted, which some tests do on purpose.
SANITIZE_FLAGS := -fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined \
  -fno-omit-frame-pointer -g

$(SANITIZE_DIR)/build.ninja: CMakeLists.txt
	CC=clang CXX=clang++ cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  "-DCMAKE_CXX_FLAGS=$(SANITIZE_FLAGS)" "-DCMAKE_EXE_LINKER_FLAGS=$(SANITIZE_FLAGS)"

# Without following __tls_get_addr: clang 14's runtime takes a dynamic TLS
# block that starts 16 bytes into a page (libjpeg's, say, once Qt's JPEG
# plug-in is loaded) for one of old glibc's, reads the allocator's own chunk
# header before it as that block's start and size, and the leak checker's
# tracer dies scanning that range. Today's glibc takes those blocks from
# malloc and keeps them in the thread's vector, so the checker reaches them
# as heap anyway.
# Without checking strndup: under strict string checks the runtime reads its
# source to the first NUL, past the length it is given, so libxkbcommon-x11
# copying an X atom's name (counted, without a NUL) out of Qt's reply reads
# as an overflow. This project calls no strndup of its own.
sanitize: deps $(SANITIZE_DIR)/build.ninja
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && \
	  ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:check_initialization_order=1:intercept_tls_get_addr=0:intercept_strndup=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitize/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 1200

# The whole suite built with clang under ThreadSanitizer, in a folder of its
# own; not part of `make test`. Qt is not instrumented, so the hand-overs it
# makes between threads are invisible to the sanitizer: tests/sanitize/tsan.supp
# names exactly those, and any other report fails the run.
TSAN_DIR ?= build-tsan
TSAN_FLAGS := -fsanitize=thread -fno-omit-frame-pointer -g

$(TSAN_DIR)/build.ninja: CMakeLists.txt
	CC=clang CXX=clang++ cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  "-DCMAKE_CXX_FLAGS=$(TSAN_FLAGS)" "-DCMAKE_EXE_LINKER_FLAGS=$(TSAN_FLAGS)"

# The reports go to files, one per process, because the suite's own programs
# also run as children whose error output a test reads; they are printed at
# the end, and any report fails the run.
TSAN_REPORTS := $(CURDIR)/$(TSAN_DIR)/tsan-reports

# clang 14's runtime misreads the size of some thread-local blocks that glibc
# 2.36 hands out for libraries loaded later (Qt's image plug-ins load libjpeg),
# and dies trying to map that much shadow; with this off such a block is only
# not cleared when first used, which can add a report but hides none.
TSAN_RUNTIME := intercept_tls_get_addr=0

tsan: deps $(TSAN_DIR)/build.ninja
	cmake --build $(TSAN_DIR) -j $(JOBS)
	rm -rf $(TSAN_REPORTS) && mkdir -p $(TSAN_REPORTS)
	cd $(TSAN_DIR) && \
	  TSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitize/tsan.supp:second_deadlock_stack=1:$(TSAN_RUNTIME):log_path=$(TSAN_REPORTS)/report \
	  ctest --output-on-failure -j $(JOBS) --timeout 1200; \
	  status=$$?; \
	  for r in $(TSAN_REPORTS)/report.*; do [ -e "$$r" ] || continue; echo "== $$r"; cat "$$r"; status=1; done; \
	  exit $$status

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(TSAN_DIR)
