# Entry points: `make play` installs, builds and starts the game; `make test`
# installs, builds and runs the whole test suite.
PRESET   ?= release
BUILD    := build
JOBS     ?= $(shell nproc)
HEADLESS ?=
SECONDS  ?=

PACKAGES := cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
            libbullet-dev librecast-dev libsdl2-dev libepoxy-dev libimgui-dev libstb-dev \
            nlohmann-json3-dev libspdlog-dev libcli11-dev libgl1-mesa-dri libegl-mesa0 \
            xvfb xauth mono-devel libopenal-dev libfluidsynth-dev fluid-soundfont-gm \
            libfribidi-dev fonts-dejavu-core libnotify-dev mold

.PHONY: deps build test play bench clean format fuzz fuzz-run crash-trials soak tsan-day

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing: $$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	  else \
	    echo "Missing packages. Install them with:"; \
	    echo "  sudo apt-get install -y --no-install-recommends $$missing"; \
	    exit 1; \
	  fi; \
	fi

build: deps
	cmake --preset $(PRESET) >/dev/null
	cmake --build --preset $(PRESET) -j $(JOBS)

test: build
	ctest --preset $(PRESET) -j $(JOBS)

play: build
	@if [ -n "$(HEADLESS)" ] && [ -n "$(SECONDS)" ]; then \
	  ./$(BUILD)/skolvaran --headless --scene scenes/scene3 --seconds $(SECONDS); \
	elif [ -n "$(HEADLESS)" ]; then \
	  echo "Headless world: one command a line (new-game, run 10, clock, list HumanoidObject, save 1, ...); Ctrl-D ends."; \
	  ./$(BUILD)/skolvaran --headless --script -; \
	elif [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display found (DISPLAY is not set). Run the game without a window with:"; \
	  echo "  make play HEADLESS=1"; \
	  exit 1; \
	else \
	  ./$(BUILD)/skolvaran; \
	fi

bench: build
	./$(BUILD)/skolvaran_bench --benchmark_min_time=0.2

# The headless game killed with SIGKILL at random moments while it saves, 200 times; the
# slot must always load as the last confirmed world or the one being written.
crash-trials: build
	./$(BUILD)/skv_crash_trials --game $(BUILD)/skolvaran --trials 200

# Ten world days of the valley with 500 non-players, a save every 40 s checked and a load
# every day; prints the resident size at the start and the end.
soak: build
	./$(BUILD)/skv_soak --days 10 --people 500

fuzz:
	@command -v clang++ >/dev/null || { echo "The fuzzers need clang: sudo apt-get install -y clang libclang-rt-14-dev"; exit 1; }
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DSKV_FUZZ=ON -DSKV_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build-fuzz --target skolvaran-save nrbf_fuzz save_read_fuzz save_json_fuzz catalogue_fuzz settings_fuzz scene_fuzz dialogs_fuzz quests_fuzz localization_fuzz prefs_fuzz commands_fuzz -j $(JOBS)

# Each fuzz target over its kept inputs and the shipped content for FUZZ_SECONDS (default
# 600) or FUZZ_RUNS executions, whichever ends first, FUZZ_JOBS targets at a time; new
# inputs land in build-fuzz/corpus/<target>, crashes in build-fuzz/findings/<target>.
FUZZ_SECONDS ?= 600
FUZZ_RUNS    ?= 10000000
FUZZ_JOBS    ?= 3
FUZZ_TARGETS ?= catalogue settings scene dialogs quests localization prefs commands nrbf save_read save_json
fuzz-run: fuzz
	@printf '%s\n' $(FUZZ_TARGETS) | xargs -P $(FUZZ_JOBS) -I{} sh fuzz/run-target.sh {} $(FUZZ_SECONDS) $(FUZZ_RUNS)

# A world day (24 world hours) of the valley with 100 extra people and the proximity
# thread running, under the thread sanitizer; any report stops it with exit code 66.
tsan-day:
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS) --target skv_soak
	TSAN_OPTIONS="halt_on_error=1 exitcode=66 suppressions=$(CURDIR)/.ci/tsan.supp" ./build-tsan/skv_soak --days 1 --people 100 --threaded-proximity

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf build build-debug build-asan build-tsan build-fuzz
