# Sourced by the benchmark scripts in bench/ (not run): builds the benchmark programs they name. The caller
# has cd'ed to the repository's top folder.
# KELVOR_BENCH_BUILD names another build tree to take the programs from, as it stands (default build-bench,
# configured here in Release).
bench_tree=${KELVOR_BENCH_BUILD:-build-bench}

# Builds the given targets in $bench_tree.
build_bench_targets() {
    if [ -z "${KELVOR_BENCH_BUILD:-}" ]; then
        echo "Building the benchmark programs (Release, build-bench/)..."
        cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi
    cmake --build "$bench_tree" -j 3 --target "$@" >/dev/null
}
