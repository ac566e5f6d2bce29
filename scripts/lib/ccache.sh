# The ccache set-up of the side builds (sanitizers, fuzzers, soak). Source it
# with `here` set to the project root; it sets `launcher`, the cmake arguments
# that put ccache in front of the compilers (empty when ccache is missing).
export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$here"
# Line tables make ccache hash the build folder too; without this a clone at
# another path (CI's) would never reuse the cache.
export CCACHE_NOHASHDIR=true
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
