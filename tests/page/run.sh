#!/usr/bin/env bash
# Runs the page tests in headless Chromium (Debian's /usr/bin/chromium).
# Installs the locked npm packages when node_modules is missing or older than the lock file.
set -euo pipefail
cd "$(dirname "$0")"

if [ ! -x /usr/bin/chromium ]; then
  echo "run.sh: /usr/bin/chromium is missing (apt-get install chromium)" >&2
  exit 1
fi

stamp=node_modules/.installed-lock.sha256
want=$(sha256sum package-lock.json | cut -d' ' -f1)
if [ "$(cat "$stamp" 2>/dev/null)" != "$want" ]; then
  timeout 300 npm ci --no-audit --no-fund
  echo "$want" >"$stamp"
fi

timeout --kill-after=10 600 node --test --test-reporter=spec ./*.test.mjs
