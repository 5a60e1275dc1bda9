# What the command-line flows share: the two programs from the arguments, a
# fresh program folder, the fake marketplace stopped on exit, and a failure
# that shows the logs. Sourced by a flow after it sets flow_name.
#   source flow_common.sh FAKESITE PLEXOMAR-CLI
set -euo pipefail
export LC_ALL=C  # the list files are GBK
fakesite=$1
cli=$2
home=$(mktemp -d)
pid=
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  [[ -n ${KEEP_HOME:-} ]] || rm -rf "$home"
}
trap cleanup EXIT
fail() {
  echo "$flow_name: $*" >&2
  for f in "$home"/*.log "$home/site.err"; do [[ -f $f ]] && { echo "== $f" >&2; tail -20 "$f" >&2; }; done
  exit 1
}
