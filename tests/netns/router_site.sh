#!/usr/bin/env bash
# router_site.sh - a small simulated site in network namespaces for the router diagnosis tests:
# no packet leaves the namespaces made here. Root only. Debian packages: iproute2 nftables
# traceroute miniupnpd miniupnpd-nftables python3 openssl.
#
#   kiosk 192.168.77.10 eth0 -- lan0 192.168.77.1 [router] wan0 -- down0 [isp] up0 81.0.1.2
#       -- eth0 81.0.1.1 [internet]: 8.8.8.8 (traceroute target), 1.1.1.1 (https "what is my IP")
#   single:  router wan0 81.0.0.2/24, isp 81.0.0.1 only routes (one NAT, a public WAN address)
#   double:  router wan0 100.64.0.2/10, isp 100.64.0.1 masquerades again (carrier-grade NAT)
#   offline: as single, but the router has no route beyond its own links
# The router answers SSDP with miniupnpd (description on :5000, maker and model from
# SITE_UPNP_MANUFACTURER / SITE_UPNP_MODEL) and serves the folder SITE_ADMIN_DIR on port 80
# when it is set (no admin page otherwise).
#
# Usage: router_site.sh up single|double|offline | down | exec NAME CMD...
#   NAME: kiosk router isp internet; namespaces are $NETNS_PREFIX-NAME (NETNS_PREFIX required).
#   State (logs, configs, the certificate cert.pem of 1.1.1.1) in ${TMPDIR:-/tmp}/router-site.$NETNS_PREFIX.
set -euo pipefail
P=${NETNS_PREFIX:?set NETNS_PREFIX}
S=${TMPDIR:-/tmp}/router-site.$P
NAMES="kiosk router isp internet"
PY=/usr/bin/python3
nx() { local n=$1; shift; ip netns exec "$P-$n" "$@"; }
link() {  # link NS1 IF1 NS2 IF2: a veth pair made directly inside the two namespaces
  ip -n "$P-$1" link add "$2" type veth peer name "$4" netns "$P-$3"
  ip -n "$P-$1" link set "$2" up; ip -n "$P-$3" link set "$4" up
}
addr() { ip -n "$P-$1" addr add "$3" brd + dev "$2"; }
start() { local n=$1 log=$2; shift 2; ip netns exec "$P-$n" "$@" </dev/null >"$S/$log.log" 2>&1 & }
wait_tcp() {  # up to 5 s for a listener
  for _ in $(seq 100); do
    nx "$1" bash -c "</dev/tcp/$2/$3" 2>/dev/null && return 0; sleep 0.05
  done; echo "no listener on $2:$3 in $1" >&2; return 1
}

down() {  # whatever runs inside our namespaces was started here: end it, then delete them
  local n pid ns=() _
  for n in $NAMES; do [ -e "/run/netns/$P-$n" ] && ns+=("$P-$n"); done
  for n in "${ns[@]}"; do for pid in $(ip netns pids "$n"); do kill "$pid" 2>/dev/null || true; done; done
  for _ in $(seq 40); do
    for n in "${ns[@]}"; do [ -z "$(ip netns pids "$n")" ] || { sleep 0.05; continue 2; }; done; break
  done
  for n in "${ns[@]}"; do
    for pid in $(ip netns pids "$n"); do kill -9 "$pid" 2>/dev/null || true; done
    ip netns del "$n"
    rm -rf "/etc/netns/$n"
  done
  rm -rf "$S"
}

up() {
  local mode=$1 n
  case $mode in single|double|offline) ;; *) echo "mode: single, double or offline" >&2; exit 2;; esac
  down; mkdir -p "$S"
  for n in $NAMES; do
    ip netns add "$P-$n"
    # ip netns exec mounts /etc/netns/NS/* over /etc: lookups stay inside the namespaces
    mkdir -p "/etc/netns/$P-$n"; echo "nameserver 8.8.8.8" >"/etc/netns/$P-$n/resolv.conf"
    # ICMP rate limits would turn repeated traceroutes into '*'
    nx "$n" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1 \
      net.ipv4.conf.all.rp_filter=0 net.ipv4.conf.default.rp_filter=0 net.ipv4.icmp_ratelimit=0
    ip -n "$P-$n" link set lo up
  done
  link kiosk eth0 router lan0
  ip -n "$P-kiosk" link set eth0 address 02:77:00:00:00:10; addr kiosk eth0 192.168.77.10/24
  ip -n "$P-router" link set lan0 address 02:77:00:00:00:01; addr router lan0 192.168.77.1/24
  ip -n "$P-kiosk" route add default via 192.168.77.1
  link router wan0 isp down0; link isp up0 internet eth0
  addr isp up0 81.0.1.2/24; addr internet eth0 81.0.1.1/24
  ip -n "$P-isp" route add default via 81.0.1.1
  ip -n "$P-internet" addr add 8.8.8.8/32 dev lo; ip -n "$P-internet" addr add 1.1.1.1/32 dev lo
  if [ "$mode" = double ]; then
    addr router wan0 100.64.0.2/10; addr isp down0 100.64.0.1/10
    nx isp nft 'add table ip nat; add chain ip nat post { type nat hook postrouting priority srcnat; }
      add rule ip nat post oifname "up0" masquerade'
    ip -n "$P-router" route add default via 100.64.0.1
  else
    addr router wan0 81.0.0.2/24; addr isp down0 81.0.0.1/24
    ip -n "$P-internet" route add 81.0.0.0/24 via 81.0.1.2
    [ "$mode" = offline ] || ip -n "$P-router" route add default via 81.0.0.1
  fi
  # NAT, plus the chains miniupnpd's nftables backend fills with port mappings
  nx router nft -f - <<'NFT'
table inet filter {
  chain forward { type filter hook forward priority filter; jump miniupnpd; }
  chain miniupnpd { }
  chain prerouting { type nat hook prerouting priority dstnat; jump prerouting_miniupnpd; }
  chain prerouting_miniupnpd { }
  chain postrouting { type nat hook postrouting priority srcnat; jump postrouting_miniupnpd
                      oifname "wan0" masquerade; }
  chain postrouting_miniupnpd { }
}
NFT
  nx router sysctl -qw net.ipv4.ip_forward=1; nx isp sysctl -qw net.ipv4.ip_forward=1

  svc_py >"$S/svc.py"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=1.1.1.1 \
    -addext subjectAltName=IP:1.1.1.1 -keyout "$S/key.pem" -out "$S/cert.pem" 2>/dev/null
  start internet inet "$PY" "$S/svc.py" "$S"
  if [ -n "${SITE_ADMIN_DIR:-}" ]; then
    start router admin-http "$PY" -m http.server 80 --bind 192.168.77.1 --directory "$SITE_ADMIN_DIR"
  fi
  cat >"$S/miniupnpd.conf" <<CONF
ext_ifname=wan0
listening_ip=lan0
http_port=5000
enable_natpmp=no
secure_mode=yes
ipv6_disable=yes
force_igd_desc_v1=yes
lease_file=$S/upnp.leases
uuid=00000000-0000-4000-8000-000000000077
friendly_name=Site Router
manufacturer_name=${SITE_UPNP_MANUFACTURER:-Example Networks}
model_name=${SITE_UPNP_MODEL:-Example Router 1000}
model_number=1000
allow 1024-65535 192.168.77.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
CONF
  start router miniupnpd miniupnpd -d -f "$S/miniupnpd.conf" -P "$S/miniupnpd.pid"
  wait_tcp router 192.168.77.1 5000; wait_tcp internet 1.1.1.1 443
  [ -z "${SITE_ADMIN_DIR:-}" ] || wait_tcp router 192.168.77.1 80
  echo "$S"
}

svc_py() { cat <<'PY'
# "what is my IP": the caller's address as text, over https on 1.1.1.1 (self-signed) and http on 80
import ssl, sys, threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
state = sys.argv[1]
class Echo(BaseHTTPRequestHandler):
    def do_GET(self):
        body = (self.client_address[0] + "\n").encode()
        self.send_response(200); self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body))); self.end_headers(); self.wfile.write(body)
    def log_message(self, *_): pass
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(f"{state}/cert.pem", f"{state}/key.pem")
class Tls(ThreadingHTTPServer):  # the handshake runs in the request's thread
    def finish_request(self, sock, addr):
        super().finish_request(ctx.wrap_socket(sock, server_side=True), addr)
    def handle_error(self, *_): pass
threading.Thread(target=ThreadingHTTPServer(("0.0.0.0", 80), Echo).serve_forever, daemon=True).start()
Tls(("1.1.1.1", 443), Echo).serve_forever()
PY
}

case ${1:-} in
  up) up "${2:-single}" ;;
  down) down ;;
  exec) shift; n=$1; shift; exec ip netns exec "$P-$n" "$@" ;;
  *) sed -n '2,/^set -euo/p' "$0" | sed '$d'; exit 2 ;;
esac
