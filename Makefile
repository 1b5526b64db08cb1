# The two commands of the README (`make run`, `make test`) and their helpers. Every target
# first installs the Debian packages that are missing, so a fresh Debian 12 machine needs
# nothing else.

BUILD_DIR ?= build
PREFIX    ?= /usr/local
JOBS      ?= $(shell nproc)

DEBIAN_PACKAGES := \
    cmake ninja-build g++ pkg-config \
    qt6-base-dev libqt6svg6 qt6-gtk-platformtheme adwaita-icon-theme fonts-liberation2 \
    libarchive-dev libsqlite3-dev nettle-dev libb2-dev libisal-dev liblzma-dev libbz2-dev zlib1g-dev \
    libgtest-dev libgmock-dev libbenchmark-dev \
    zip unzip 7zip libarchive-tools xvfb openbox trayer xdotool wmctrl x11-utils \
    weston qt6-wayland \
    libglib2.0-bin desktop-file-utils dbus-daemon at-spi2-core python3-pyatspi \
    dpkg-dev librsvg2-bin appstream man-db file \
    clamav-testfiles zstd bzip2 xz-utils lz4 lzip ncompress genisoimage xorriso gcab cabextract cpio \
    rpm udftools

SUDO := $(if $(filter 0,$(shell id -u)),,sudo)

.PHONY: all deps configure build run test test-sanitized install deb clean

all: build

deps:
	@missing=$$(for p in $(DEBIAN_PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; \
	done); \
	if [ -n "$$missing" ]; then \
	    echo "Installing the missing Debian packages:" $$missing; \
	    $(SUDO) apt-get update -qq && \
	    DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	    echo "make run: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)."; \
	    echo "Start it from a desktop session, or under a virtual one: xvfb-run -a $(BUILD_DIR)/bin/tamblewick"; \
	    exit 1; \
	fi
	$(BUILD_DIR)/bin/tamblewick

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Every test once more on a build with AddressSanitizer and UndefinedBehaviorSanitizer, where
# undefined behaviour fails the test; too slow to build for every CI run.
SANITIZED_DIR ?= build-sanitized
test-sanitized: deps
	cmake -S . -B $(SANITIZED_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTW_SANITIZE=ON -DTW_BENCH=OFF
	cmake --build $(SANITIZED_DIR) -j $(JOBS)
	cd $(SANITIZED_DIR) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
	    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# The package holds the program, its tools and libraries only: a build of its own without the
# tests and the benchmarks, which would take most of the time, and without the update check, as
# the distribution brings the updates.
DEB_DIR ?= build-deb
deb: deps
	cmake -S . -B $(DEB_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DTW_BENCH=OFF \
	    -DTW_UPDATE_CHECK=OFF
	cmake --build $(DEB_DIR) -j $(JOBS)
	cd $(DEB_DIR) && cpack -G DEB

clean:
	rm -rf $(BUILD_DIR) $(SANITIZED_DIR) $(DEB_DIR)
