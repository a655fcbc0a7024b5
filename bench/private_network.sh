# Sourced first thing by the benchmark scripts that start the real agent: runs the script again in
# a network namespace of its own (root) with only loopback up, so the agent's machine-wide lock
# port, its LAN API and every benchmark packet stay inside. Usage: . bench/private_network.sh "$@"
if [ "${LUMIVO_BENCH_IN_NETNS:-}" != 1 ]; then
  exec unshare --net env LUMIVO_BENCH_IN_NETNS=1 "$0" "$@"
fi
ip link set lo up
