# The window page (src/gui/web): its npm packages and its build. Sourced after lib.sh by
# run-app and test-web. Node.js and npm are the machine's own.
WEB_ROOT="$VELLUMOR_ROOT/src/gui/web"

require_npm() {
  command -v npm >/dev/null 2>&1 && return 0
  echo "The window page needs Node.js (20.19 or later) and npm to build; neither was found." >&2
  return 1
}

# node_modules exactly as the lock file says, again whenever the lock file is newer.
ensure_web_modules() {
  require_npm
  if [ ! -f "$WEB_ROOT/node_modules/.package-lock.json" ] ||
    [ "$WEB_ROOT/package-lock.json" -nt "$WEB_ROOT/node_modules/.package-lock.json" ]; then
    echo "Installing the window page's npm packages" >&2
    (cd "$WEB_ROOT" && npm ci --no-audit --no-fund --loglevel=error) >&2
  fi
}

# Prints the first source of the page that is newer than dist/, or nothing.
web_source_newer_than_dist() {
  find "$WEB_ROOT/index.html" "$WEB_ROOT/src" "$WEB_ROOT/build-tools" "$WEB_ROOT/package.json" \
    "$WEB_ROOT/package-lock.json" "$WEB_ROOT/vite.config.ts" "$WEB_ROOT/tsconfig.json" \
    -newer "$WEB_ROOT/dist/index.html" -print -quit 2>/dev/null
}

# dist/ when it is missing or older than its sources.
build_web() {
  if [ -f "$WEB_ROOT/dist/index.html" ] && [ -z "$(web_source_newer_than_dist)" ]; then
    return 0
  fi
  ensure_web_modules
  echo "Building the window page" >&2
  (cd "$WEB_ROOT" && npm run --silent build) >&2
}
