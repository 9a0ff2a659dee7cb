# The two set-up commands: `make run` and `make test`. Also `make bench` and `make fuzz`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifdef CI
CMAKE_FLAGS += -DMELODARIA_WERROR=ON
endif

.PHONY: deps configure build assets run test bench fuzz clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

assets: build
	@cmake --build $(BUILD) --target assets -j $(JOBS)

run: assets
	$(BUILD)/app/melodaria $(ARGS)

test: assets
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: assets
	@cmake --build $(BUILD) --target run-bench

fuzz: deps
	@cmake -S . -B $(BUILD)-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DMELODARIA_FUZZ=ON -DMELODARIA_TESTS=OFF -DMELODARIA_BENCH=OFF >/dev/null
	@cmake --build $(BUILD)-fuzz --target run-fuzz -j $(JOBS)

clean:
	rm -rf $(BUILD) $(BUILD)-fuzz
