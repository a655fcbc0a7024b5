#!/usr/bin/python3
"""Independent receiver for the wake tests: prints one line per UDP datagram.

usage: udp_receiver.py SECONDS PORT... ; prints "ready" once bound, then
"<local port> <sender ip> <payload hex>" per datagram and "." after each batch, and
exits after SECONDS.
"""
import select
import socket
import sys
import time

seconds = float(sys.argv[1])
sockets = {}
for port in map(int, sys.argv[2:]):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    s.bind(("0.0.0.0", port))
    sockets[s] = port
print("ready", flush=True)
deadline = time.monotonic() + seconds
while True:
    left = deadline - time.monotonic()
    if left <= 0:
        break
    readable, _, _ = select.select(list(sockets), [], [], left)
    for s in readable:
        data, (ip, _) = s.recvfrom(65535)
        print(sockets[s], ip, data.hex(), flush=True)
    print(".", flush=True)
