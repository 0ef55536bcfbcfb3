#!/usr/bin/env bash
# Runs a test script that needs a part of the shared folder (the real-world
# corpus, the font metrics), or skips it with one line when that part is
# absent: exit status 77, which the test's SKIP_RETURN_CODE turns into a skip.
# Usage: needs_shared.sh PATH COMMAND [ARG...]
set -euo pipefail
needed=$1
shift
if [ ! -e "$needed" ]; then
  echo "no $needed: the shared folder is not there (configure with -DTAVELKIN_SHARED_DIR=DIR)"
  exit 77
fi
exec "$@"
