#!/usr/bin/env bash
# Installs every build and test dependency of qz from Debian 12 (bookworm) packages.
# Idempotent and non-interactive; safe to run on every build.
set -euo pipefail

export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

# Source packages (PHP, libzip, cpp-httplib) come from Debian's deb-src archive.
SRC_LIST=/etc/apt/sources.list.d/qz-bookworm-src.sources
if ! grep -rqsE '^deb-src .* bookworm( |$)' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null \
   && ! grep -rqsE '^Types:.*deb-src' /etc/apt/sources.list.d/ 2>/dev/null; then
  # deb822 form with the same keyring as the binary entries, so apt sees no conflicting Signed-By.
  $SUDO tee "$SRC_LIST" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  STAMP_FORCE=1
fi

PKGS=(
  build-essential g++ cmake ninja-build pkg-config git ca-certificates curl xz-utils dpkg-dev
  libssl-dev libsqlite3-dev zlib1g-dev libbz2-dev liblzma-dev
  libyara-dev yara libmagic-dev libjansson-dev
  libminizip-dev libseccomp-dev libyaml-cpp-dev libfuzzy-dev ssdeep
  nlohmann-json3-dev libgtest-dev libgmock-dev
  clang libclang-rt-14-dev
  debootstrap bsdiff tmux sqlite3 python3 zip unzip file
  python3-levenshtein
  man-db groff-base
)

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# apt-get source needs fresh deb-src lists even when every binary package is present.
need_update=${STAMP_FORCE:-0}
ls /var/lib/apt/lists/*_source_Sources* >/dev/null 2>&1 || need_update=1
if [ ${#missing[@]} -gt 0 ] || [ "$need_update" = 1 ]; then
  $SUDO apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
echo "install-deps: all dependencies present"
