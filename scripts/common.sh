# Shared by the build and the test scripts: paths, ccache and the configure step.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${SORVANE_JOBS:-$(nproc)}"

# Paths under the checkout are hashed relative to it, so a clone in another
# folder still hits the cache.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"

# Configures a build folder with Ninja, or with the generator it was first
# configured with (a folder configured by hand with plain cmake uses Makefiles,
# and CMake refuses to switch generators in place).
configure() {
  local dir="$1"; shift
  local generator=Ninja
  if [ -f "$dir/CMakeCache.txt" ]; then
    generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$dir/CMakeCache.txt")
    generator="${generator:-Ninja}"
  fi
  cmake -S "$root" -B "$dir" -G "$generator" -DCMAKE_BUILD_TYPE=Release "$@"
}

configure_and_build() {
  local dir="$1"; shift
  configure "$dir" "$@"
  cmake --build "$dir" -j "$jobs"
}
