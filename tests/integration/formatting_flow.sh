#!/usr/bin/env bash
# The same marketplace data in four formattings of its JSON answers gives
# the same packages in both formats, through the real programs (a short run
# of scripts/compare-formattings).
#   formatting_flow.sh FAKESITE PLEXOMAR-CLI
set -euo pipefail
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
ln -s "$1" "$bin/fakesite"
ln -s "$2" "$bin/plexomar-cli"
exec "$(dirname "$0")/../../scripts/compare-formattings" "$bin" --quick
