#!/usr/bin/env bash
# Builds the C and C++ libraries of the browser build from Debian's own
# source packages with emscripten, once per version: each library lands in
# its own folder under the cache, named for the library's version, the
# compiler's version and this recipe's, so any change of one rebuilds it and
# nothing else. Prints the folders, one a line, for the CMake configure.
#
# The versions are those of the desktop build's -dev packages, so both builds
# run the same library code (the same Bullet gives the same physics).
set -euo pipefail

# Outside the tree, so a fresh clone reuses what an earlier one built; in the
# tree's build/ when there is no home to keep a cache in.
if [ -n "${WOBBLE_WEB_CACHE:-}" ]; then
  cache="$WOBBLE_WEB_CACHE"
elif [ -n "${XDG_CACHE_HOME:-}" ] || [ -n "${HOME:-}" ]; then
  cache="${XDG_CACHE_HOME:-$HOME/.cache}/wobble-lanes/web"
else
  cache="$(cd "$(dirname "$0")/../.." && pwd)/build/web-cache"
fi
# Bumped whenever a build recipe below changes.
recipe=1
jobs="$(nproc)"
export NODE_PATH=/usr/share/nodejs

fail() { echo "web libs: $*" >&2; exit 1; }
command -v emcc >/dev/null || fail "emcc is not installed (scripts/install-deps --web)"
command -v dpkg-source >/dev/null || fail "dpkg-source is not installed (scripts/install-deps --web)"

deb_version() {
  dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || fail "the package $1 is not installed"
}
emver="$(deb_version emscripten)"
root="$cache/em-$emver"
mkdir -p "$root/src" "$root/logs"

# Unpacks a Debian source package (patches applied) into a fresh folder and
# prints its path.
fetch() {
  local pkg=$1 ver=$2 dir="$root/src/$1-$2"
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir" "$dir.tmp"
    mkdir -p "$dir.tmp"
    # apt's download user may not write here; it then fetches as root, which
    # is what this script runs as anyway.
    (cd "$dir.tmp" && apt-get source -qq "$pkg=$ver" >"$root/logs/$pkg-fetch.log" 2>&1) ||
      fail "apt-get source $pkg=$ver failed; see $root/logs/$pkg-fetch.log"
    local unpacked
    unpacked="$(find "$dir.tmp" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
    [ -n "$unpacked" ] || fail "apt-get source $pkg=$ver unpacked nothing"
    mv "$unpacked" "$dir"
    rm -rf "$dir.tmp"
    touch "$dir/.unpacked"
  fi
  echo "$dir"
}

# Runs a library's build into $prefix unless it is there already. The build
# happens in a scratch folder and the prefix appears only when it is whole,
# so an interrupted build is redone rather than half used.
build() {
  local name=$1 pkg=$2 ver=$3 fn=$4
  local prefix="$root/$name-$ver-r$recipe"
  if [ ! -f "$prefix/.done" ]; then
    echo "web libs: building $name $ver (once; cached in $prefix)" >&2
    local src work="$root/work/$name"
    src="$(fetch "$pkg" "$ver")"
    rm -rf "$work" "$prefix.tmp"
    mkdir -p "$work"
    if ! (cd "$work" && "$fn" "$src" "$prefix.tmp") >"$root/logs/$name.log" 2>&1; then
      tail -n 30 "$root/logs/$name.log" >&2
      fail "building $name failed; the whole log is $root/logs/$name.log"
    fi
    rm -rf "$prefix" "$work"
    mv "$prefix.tmp" "$prefix"
    touch "$prefix/.done"
  fi
  echo "$prefix"
}

build_sdl2() {
  # No threads on the browser path: the page runs on the main thread only.
  emcmake cmake "$1" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$2" \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF
  make -j "$jobs" install
}

build_mixer() {
  # Sounds are synthesised in memory and played as raw chunks: no decoder.
  emcmake cmake "$1" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$2" \
    -DBUILD_SHARED_LIBS=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_VENDORED=OFF \
    -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF \
    -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVE=ON -DSDL2MIXER_DEPS_SHARED=OFF \
    -DSDL2_DIR="$sdl2/lib/cmake/SDL2"
  make -j "$jobs" install
}

build_bullet() {
  # Single precision, as the desktop build's libbullet-dev.
  emcmake cmake "$1" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$2" \
    -DBUILD_SHARED_LIBS=OFF -DUSE_DOUBLE_PRECISION=OFF -DINSTALL_LIBS=ON \
    -DBUILD_EXTRAS=OFF -DBUILD_BULLET3=OFF -DBUILD_PYBULLET=OFF -DBUILD_UNIT_TESTS=OFF \
    -DBUILD_BULLET2_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF
  make -j "$jobs" install
}

build_sqlite() {
  # The single-file source is generated from Debian's patched tree by its
  # own host tools (tclsh among them), then compiled for the browser.
  "$1/configure" --disable-tcl
  make sqlite3.c
  mkdir -p "$2/include" "$2/lib"
  emcc -O2 -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DEFAULT_MEMSTATUS=0 -c sqlite3.c -o sqlite3.o
  emar rcs "$2/lib/libsqlite3.a" sqlite3.o
  cp sqlite3.h sqlite3ext.h "$2/include/"
}

# Header-only libraries come from the desktop build's own packages; links
# keep them out of the way of the host's C headers in /usr/include.
headers() {
  local ver
  ver="$(deb_version nlohmann-json3-dev)_$(deb_version libglm-dev)_$(deb_version libstb-dev)"
  local dir="$root/headers-$ver"
  if [ ! -d "$dir/include" ]; then
    mkdir -p "$dir.tmp/include"
    for h in nlohmann glm stb; do
      [ -d "/usr/include/$h" ] || fail "/usr/include/$h is missing"
      ln -sfn "/usr/include/$h" "$dir.tmp/include/$h"
    done
    rm -rf "$dir"
    mv "$dir.tmp" "$dir"
  fi
  echo "$dir"
}

# SDL's configure alone takes minutes (each check runs the compiler), so the
# independent libraries build beside it.
bullet_out="$root/logs/bullet.out"
sqlite_out="$root/logs/sqlite.out"
build bullet bullet "$(deb_version libbullet-dev)" build_bullet >"$bullet_out" &
bullet_job=$!
build sqlite sqlite3 "$(deb_version libsqlite3-dev)" build_sqlite >"$sqlite_out" &
sqlite_job=$!
sdl2="$(build sdl2 libsdl2 "$(deb_version libsdl2-dev)" build_sdl2)"
mixer="$(build sdl2_mixer libsdl2-mixer "$(deb_version libsdl2-mixer-dev)" build_mixer)"
wait "$bullet_job" || fail "the Bullet build failed"
wait "$sqlite_job" || fail "the SQLite build failed"

echo "$sdl2"
echo "$mixer"
cat "$bullet_out" "$sqlite_out"
headers
