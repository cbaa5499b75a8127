#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the program on a form
# (the sample form when none is given).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
BUILD_DIR=${BUILD_DIR:-build-release}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR"
# The registry store into which the build registered the COM servers.
export PENNET_REGISTRY_ROOT="$(cd "$BUILD_DIR" && pwd)/registry"
FORM=${1:-samples/forms/market-stall-application.fo}
PROGRAM="$BUILD_DIR/bin/pennet"
if [ ! -x "$PROGRAM" ]; then
  echo "The libraries are built, but the program (pennet) is not built yet: there is nothing to open $FORM with." >&2
  exit 2
fi
exec "$PROGRAM" "$FORM"
