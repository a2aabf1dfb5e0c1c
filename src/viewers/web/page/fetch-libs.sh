#!/usr/bin/env bash
# Fetches the pinned page libraries with npm and packs them into a binary resource file beside the programs.
# Never fails the build: without npm or the registry it warns, removes the resource file, and the viewer then
# shows that the page libraries are missing.
# Usage: fetch-libs.sh <source dir> <work dir> <output .rcc> <rcc program> <stamp>
set -u
src=$1 work=$2 out=$3 rcc=$4 stamp=$5
mkdir -p "$work" "$(dirname "$out")"
touch "$stamp"

warn() {
  echo "WARNING: Markdown page libraries not built: $*" >&2
  echo "WARNING: the web viewer will show \"page libraries missing\"; the tests that need them are skipped." >&2
  rm -f "$out"
  exit 0
}

command -v node >/dev/null 2>&1 || warn "node not found"
command -v npm >/dev/null 2>&1 || warn "npm not found"

cp "$src/package.json" "$src/package-lock.json" "$work/" || warn "cannot copy package files"
if ! cmp -s "$src/package-lock.json" "$work/node_modules/.package-lock.json.glim" 2>/dev/null; then
  rm -rf "$work/node_modules"
  # Short retries: an unreachable registry must not hold the build for long.
  if ! (cd "$work" && timeout 300 npm ci --no-audit --no-fund --ignore-scripts --prefer-offline \
          --fetch-retries=1 --fetch-timeout=30000 --loglevel=error); then
    rm -rf "$work/node_modules"
    warn "npm ci failed (registry unreachable?)"
  fi
  cp "$src/package-lock.json" "$work/node_modules/.package-lock.json.glim"
fi

rm -rf "$work/out"
node "$src/assemble.mjs" "$work/node_modules" "$src" "$work/out" || warn "assembling the libraries failed"
"$rcc" --binary --compress-algo zlib -o "$out.tmp" "$work/out/weblibs.qrc" || warn "rcc failed"
mv "$out.tmp" "$out"
echo "Markdown page libraries: $out"
