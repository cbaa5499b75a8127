#!/usr/bin/env bash
# Saves the program's window on each sample form into a folder, for a person to look at.
#
#   allforms.sh BUILD_DIR OUT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
for form in "$root"/samples/forms/*.fo; do
  name=$(basename "$form" .fo)
  if "$here/showform.sh" "$build/bin/pennet" "$build/registry" "$form" "$2/$name.png"; then
    echo "$name: $2/$name.png"
  else
    echo "$name: nothing showed" >&2
  fi
done
