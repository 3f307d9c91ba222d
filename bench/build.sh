# Sourced by the benchmark scripts in bench/ (not run): builds the benchmark programs they name. The caller
# has cd'ed to the repository's top folder.
# The programs are those of the program's own tree, build/, as `make` builds it and `make test` checks it: what
# is measured is what runs. KELVOR_BENCH_BUILD names another build tree to take the programs from, as it stands.
bench_tree=${KELVOR_BENCH_BUILD:-build}

# Builds the given targets in $bench_tree.
build_bench_targets() {
    if [ -z "${KELVOR_BENCH_BUILD:-}" ]; then
        echo "Building the benchmark programs (build/)..."
        [ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build "$bench_tree" -j 3 --target "$@" >/dev/null
}
