#!/usr/bin/env bash
# Usage: check_notices.sh BINARY "Library|package"...
# Fails when the binary needs a shared library whose package is not among the
# packages whose notices the program ships.
set -euo pipefail
binary=$1
shift
declare -A listed=()
for entry in "$@"; do listed[${entry#*|}]=1; done

status=0
for needed in $(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  found=0
  # dpkg -S lines read "pkg[:arch][, pkg[:arch]]: /path".
  for package in $(dpkg -S "*/$needed" 2>/dev/null | sed 's/: \/.*//' | tr ',' ' ' |
                   sed 's/:[a-z0-9_-]*//g'); do
    if [[ -n ${listed[$package]:-} ]]; then found=1; fi
  done
  if [[ $found -eq 0 ]]; then
    echo "$binary needs $needed, whose package has no notice in TAVELKIN_NOTICE_LIBRARIES" >&2
    status=1
  fi
done
exit $status
