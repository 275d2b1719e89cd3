#!/usr/bin/env bash
# Builds the embedded PHP interpreter of qz: Debian's pristine PHP 8.2.32
# source with the patches of phpengine/patches/, as a static, non-thread-safe
# embed library, plus a static libzip (zlib only). The result (lib/libphp.a,
# lib/libzip.a, include/php/...) is cached outside the clone in
#   ${QZ_PHP_CACHE:-/var/cache/qz}/php-<key>
# where <key> is a SHA-256 over the source checksums, the patches, the
# configure flags and the recipe version. A run that finds a complete cache
# entry does nothing. Progress goes to standard error; the last line on
# standard output is the install prefix (pass it to CMake as QZ_PHP_PREFIX).
#
# Environment: QZ_PHP_CACHE (cache root), QZ_PHP_JOBS (make jobs, default 2).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
CACHE=${QZ_PHP_CACHE:-/var/cache/qz}
JOBS=${QZ_PHP_JOBS:-2}

# Bump when the recipe below changes in a way that changes the result.
RECIPE_VERSION=1

PHP_SRC_VERSION='8.2.32-1~deb12u1'
PHP_ORIG=php8.2_8.2.32.orig.tar.xz
PHP_ORIG_SHA256=e02aa173c236c12791696254d607da680e6d5516f8f5c2339642de7c4f944bd2
PHP_DIR=php-8.2.32
LIBZIP_SRC_VERSION='1.7.3-1'
LIBZIP_ORIG=libzip_1.7.3.orig.tar.xz
LIBZIP_ORIG_SHA256=a60473ffdb7b4260c08bfa19c2ccea0438edac11193c3afbbb1f17fbcf6c6132
LIBZIP_DIR=libzip-1.7.3

PHP_CONFIGURE_FLAGS=(
  --disable-all --enable-embed=static --disable-cli --disable-cgi --disable-phpdbg --without-pear
  --disable-opcache --without-valgrind --enable-ctype --enable-filter --enable-phar --with-zip --with-zlib
)
PHP_CFLAGS="-O2 -g"
LIBZIP_CMAKE_FLAGS=(
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON
  -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF
  -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
)

log() { echo "build-php: $*" >&2; }

# ---- cache key ----
shopt -s nullglob
PATCHES=("$ROOT"/phpengine/patches/*.patch)
shopt -u nullglob
key_input() {
  echo "recipe $RECIPE_VERSION"
  echo "php $PHP_SRC_VERSION $PHP_ORIG_SHA256"
  echo "libzip $LIBZIP_SRC_VERSION $LIBZIP_ORIG_SHA256"
  echo "configure ${PHP_CONFIGURE_FLAGS[*]} CFLAGS=$PHP_CFLAGS"
  echo "libzip-cmake ${LIBZIP_CMAKE_FLAGS[*]}"
  for p in "${PATCHES[@]}"; do
    echo "patch $(basename "$p") $(sha256sum < "$p" | cut -d' ' -f1)"
  done
}
KEY=$(key_input | sha256sum | cut -c1-16)
PREFIX=$CACHE/php-$KEY

if [ -f "$PREFIX/.complete" ]; then
  log "cached interpreter found in $PREFIX"
  echo "$PREFIX"
  exit 0
fi

mkdir -p "$CACHE"
# One build at a time per cache; a second caller waits and then finds the result.
exec 9>"$CACHE/.php-build.lock"
flock 9
if [ -f "$PREFIX/.complete" ]; then
  log "cached interpreter found in $PREFIX"
  echo "$PREFIX"
  exit 0
fi

START=$(date +%s)
WORK=$CACHE/build-$KEY
rm -rf "$WORK" "$PREFIX"
mkdir -p "$WORK"
trap 'rm -rf "$WORK"' EXIT

# ---- sources ----
cd "$WORK"
log "downloading sources"
apt-get source --download-only "php8.2=$PHP_SRC_VERSION" "libzip=$LIBZIP_SRC_VERSION" >"$WORK/apt.log" 2>&1 || {
  cat "$WORK/apt.log" >&2
  log "apt-get source failed (is the deb-src line present? run scripts/install-deps.sh)"
  exit 1
}
check_sha() {
  local file=$1 want=$2 got
  got=$(sha256sum "$file" | cut -d' ' -f1)
  if [ "$got" != "$want" ]; then
    log "checksum mismatch for $file: $got, expected $want"
    exit 1
  fi
}
check_sha "$PHP_ORIG" "$PHP_ORIG_SHA256"
check_sha "$LIBZIP_ORIG" "$LIBZIP_ORIG_SHA256"
tar xf "$PHP_ORIG"
tar xf "$LIBZIP_ORIG"

# ---- libzip (static, zlib only) ----
log "building libzip"
cmake -S "$LIBZIP_DIR" -B libzip-build "${LIBZIP_CMAKE_FLAGS[@]}" \
  -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_INSTALL_LIBDIR=lib >"$WORK/libzip.log" 2>&1 \
  && cmake --build libzip-build -j"$JOBS" >>"$WORK/libzip.log" 2>&1 \
  && cmake --install libzip-build >>"$WORK/libzip.log" 2>&1 || {
  tail -50 "$WORK/libzip.log" >&2
  log "libzip build failed"
  exit 1
}

# ---- PHP ----
cd "$WORK/$PHP_DIR"
for p in "${PATCHES[@]}"; do
  log "applying $(basename "$p")"
  patch -p1 --forward --batch <"$p" >&2
done
log "configuring PHP"
PKG_CONFIG_PATH="$PREFIX/lib/pkgconfig" CFLAGS="$PHP_CFLAGS" \
  ./configure --prefix="$PREFIX" "${PHP_CONFIGURE_FLAGS[@]}" >"$WORK/configure.log" 2>&1 || {
  tail -50 "$WORK/configure.log" >&2
  log "configure failed"
  exit 1
}
log "compiling PHP (make -j$JOBS; about 10 minutes on 2 cores)"
make -j"$JOBS" >"$WORK/make.log" 2>&1 || {
  grep -E "error|Error" "$WORK/make.log" | tail -30 >&2
  log "make failed"
  exit 1
}
make install >"$WORK/install.log" 2>&1 || {
  tail -30 "$WORK/install.log" >&2
  log "make install failed"
  exit 1
}

key_input >"$PREFIX/.key-input"
touch "$PREFIX/.complete"
log "interpreter built into $PREFIX in $(($(date +%s) - START)) s"
echo "$PREFIX"
