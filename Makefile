# XTAVO: the two commands are `make run` and `make test`.
BUILD   ?= build
JOBS    ?= $(shell nproc)
GEN     := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
PREFIX  := $(CURDIR)/$(BUILD)/install
RUNDIR  ?= $(CURDIR)/run

.PHONY: deps configure build install run test bench clean

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX)

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

install: build
	cmake --install $(BUILD) >/dev/null

SAMPLES := hadrons electrons muons taus cosmics any

# Starts xtavo in a scratch working directory on the multihadron sample; the
# other class samples are named by their environment variables.
run: install
	@mkdir -p $(RUNDIR)
	@for s in $(SAMPLES); do ln -sf $(PREFIX)/data/$$s.fz $(RUNDIR)/$$s.fz; done
	@sed "s/'any.fz'/'hadrons.fz'/" $(PREFIX)/data/fort.4 > $(RUNDIR)/fort.4
	cd $(RUNDIR) && XTAVO=$(PREFIX) \
	  HADRONFILE=$(PREFIX)/data/hadrons.fz ELECTRONFILE=$(PREFIX)/data/electrons.fz \
	  MUONFILE=$(PREFIX)/data/muons.fz TAUFILE=$(PREFIX)/data/taus.fz \
	  COSMICSFILE=$(PREFIX)/data/cosmics.fz ANYEVENTFILE=$(PREFIX)/data/any.fz \
	  $(PREFIX)/bin/xtavo

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) -LE '^fuzz$$'

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x $$b ] && $$b; done

clean:
	rm -rf $(BUILD)
