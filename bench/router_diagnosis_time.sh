#!/usr/bin/env bash
# Wall time of one router diagnosis in each topology of the simulated site (tests/netns/
# router_site.sh): one NAT, carrier-grade NAT, no route out, and one NAT whose router serves no
# web page. Root only; every packet stays inside the namespaces made here.
# Usage: bench/router_diagnosis_time.sh [build dir] [runs per topology]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
runs=${2:-5}
driver=$build/tests/router_diagnosis_driver
site=$here/../tests/netns/router_site.sh
[ "$(id -u)" -eq 0 ] || { echo "needs root (network namespaces)" >&2; exit 1; }
[ -x "$driver" ] || { echo "build router_diagnosis_driver first" >&2; exit 1; }

export NETNS_PREFIX=rtbench$$
admin=$(mktemp -d); home=$(mktemp -d)
trap 'bash "$site" down >/dev/null 2>&1 || true; rm -rf "$admin" "$home"' EXIT
printf '<html><head><title>Router Admin</title><meta http-equiv="refresh" content="0; url=/login.htm"></head></html>' \
  >"$admin/index.html"
printf '<html><body>Powered by ipTIME</body></html>' >"$admin/login.htm"

measure() {  # measure LABEL MODE ADMIN_DIR MANUFACTURER MODEL
  local state
  state=$(SITE_ADMIN_DIR=$3 SITE_UPNP_MANUFACTURER=$4 SITE_UPNP_MODEL=$5 bash "$site" up "$2")
  HOME=$home CMS_AGENT_PUBLIC_IP_URL=https://1.1.1.1/ \
    bash "$site" exec kiosk "$driver" --ca "$state/cert.pem" --repeat "$runs" |
    python3 -c '
import json, statistics, sys
rows = [json.loads(l) for l in sys.stdin]
ms = [r["ms"] for r in rows]; verdict = rows[-1]["info"]["verdict"]; vendor = rows[-1]["info"]["vendor"]
print(f"{sys.argv[1]:<28} median {statistics.median(ms):6.0f} ms  min {min(ms):5d}  max {max(ms):5d}  "
      f"verdict={verdict} vendor={vendor}")' "$1"
  bash "$site" down >/dev/null
}

measure "single NAT (UPnP unknown)" single "$admin" "Example Networks" "Example Router 1000"
measure "single NAT (UPnP names it)" single "$admin" "ZTE Corporation" "ZXHN H298A"
measure "carrier-grade NAT" double "$admin" "ZTE Corporation" "ZXHN H298A"
measure "no route out" offline "$admin" "Example Networks" "Example Router 1000"
measure "no admin web page" single "" "Example Networks" "Example Router 1000"
