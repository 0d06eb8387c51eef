# Shared by the checks of this folder: a scratch folder removed on exit, and check, which counts
# each named check and says which failed; end a script with checks_summary.

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
passed=0
failed=0
check() {  # check DESCRIPTION COMMAND...
  local description="$1"; shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $description" >&2
  fi
}

# checks_summary [WHAT]: "N passed, N failed" on standard error; fails when one did.
checks_summary() {
  echo "${1:+$1: }$passed passed, $failed failed" >&2
  [ "$failed" -eq 0 ]
}
