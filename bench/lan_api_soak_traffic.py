#!/usr/bin/env python3
"""Mixed traffic against the agent's LAN API for bench/lan_api_soak.sh.

Good requests (ping, health, screenshot, the files commands) must all succeed; bad requests (no
token, a body that is not JSON, an unknown path, a missing file, broken HTTP, an oversized header)
must get their error answer; slow clients (one byte at a time, silent connections, a client that
reads its answer slowly) run beside them. The agent's RSS and open descriptors are sampled.
Usage: lan_api_soak_traffic.py PORT TOKEN AGENT_PID SECONDS RATE
"""
import base64
import http.client
import json
import os
import random
import socket
import sys
import threading
import time

port, token, pid = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
seconds, rate = float(sys.argv[4]), float(sys.argv[5])
stop = threading.Event()
counts, failures = {}, []
lock = threading.Lock()


def note(kind, ok, detail=""):
    with lock:
        good, bad = counts.get(kind, (0, 0))
        counts[kind] = (good + 1, bad) if ok else (good, bad + 1)
        if not ok and len(failures) < 20:
            failures.append(f"{kind}: {detail}")


def footprint():
    with open(f"/proc/{pid}/status") as status:
        rss = next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))
    return rss, len(os.listdir(f"/proc/{pid}/fd"))


def request(method, path, body=None, headers=None, conn=None):
    own = conn is None
    conn = conn or http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    try:
        conn.request(method, path, body=body, headers=headers or {})
        answer = conn.getresponse()
        return answer.status, answer.getheader("Content-Type", ""), answer.read()
    finally:
        if own:
            conn.close()


def command(kind, payload, conn=None):
    body = json.dumps({"type": kind, "payload": payload})
    status, _, raw = request("POST", "/command", body, {"X-Token": token, "Content-Type": "application/json"}, conn)
    answer = json.loads(raw)
    if status != 200 or not answer.get("ok"):
        raise RuntimeError(f"{status} {raw[:200]!r}")
    return answer["result"]


def good_ping(conn):
    status, _, raw = request("GET", "/ping", conn=conn)
    return status == 200 and json.loads(raw).get("ok") is True, status


def good_health(conn):
    status, _, raw = request("GET", "/health", conn=conn)
    return status == 200 and isinstance(json.loads(raw), dict), status


def good_screenshot(conn):
    status, kind, raw = request("GET", f"/screenshot?scale=0.3&token={token}", conn=conn)
    return status == 200 and kind.startswith("image/") and len(raw) > 1000, f"{status} {kind} {len(raw)}"


def good_files(conn):
    name = f"soak-{random.randrange(1 << 30)}.bin"
    data = os.urandom(random.randrange(1, 300_000))
    half = len(data) // 2
    command("files.write", {"name": name, "offset": 0, "data": base64.b64encode(data[:half]).decode()}, conn)
    command("files.write", {"name": name, "offset": half, "data": base64.b64encode(data[half:]).decode(),
                            "last": True}, conn)
    back = command("files.read", {"name": name, "offset": 0, "length": len(data) + 10}, conn)
    listed = command("files.list", {}, conn)
    command("files.delete", {"name": name}, conn)
    same = base64.b64decode(back["data"]) == data and back["eof"] is True
    return same and any(f["name"] == name for f in listed["files"]), "content differs"


def bad_no_token(conn):
    status, _, _ = request("GET", "/screenshot", conn=conn)
    return status == 401, status


def bad_not_json(conn):
    status, _, raw = request("POST", "/command", b"{not json", {"X-Token": token}, conn)
    return status == 500 and json.loads(raw)["ok"] is False, status


def bad_unknown_path(conn):
    status, _, _ = request("GET", "/nowhere", headers={"X-Token": token}, conn=conn)
    return status == 404, status


def bad_missing_file(conn):
    body = json.dumps({"type": "files.read", "payload": {"name": "no-such-file"}})
    status, _, raw = request("POST", "/command", body, {"X-Token": token}, conn)
    return status == 500 and "file not found" in json.loads(raw)["error"], status


def raw_exchange(data):
    with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
        s.sendall(data)
        answer = b""
        while chunk := s.recv(65536):
            answer += chunk
        return answer


def bad_broken_http(_):
    answer = raw_exchange(b"\x16\x03\x01 this is not HTTP\r\n\r\n")
    return answer.startswith(b"HTTP/1.1 400"), answer[:40]


def bad_huge_header(_):
    answer = raw_exchange(b"GET /ping HTTP/1.1\r\nX-Filler: " + b"a" * 40000 + b"\r\n\r\n")
    return answer.startswith(b"HTTP/1.1 431"), answer[:40]


GOOD = [good_ping, good_health, good_screenshot, good_files]
BAD = [bad_no_token, bad_not_json, bad_unknown_path, bad_missing_file, bad_broken_http, bad_huge_header]


def trickler():
    """One byte of a valid request every 150 ms (the head within the agent's 10 s), then its answer must come."""
    while not stop.is_set():
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=60) as s:
                for byte in b"GET /ping HTTP/1.1\r\nHost: soak\r\nConnection: close\r\n\r\n":
                    s.sendall(bytes([byte]))
                    if stop.wait(0.15):
                        return
                answer = s.makefile("rb").read()
            note("slow: one byte at a time", answer.startswith(b"HTTP/1.1 200"), answer[:40])
        except OSError as error:
            note("slow: one byte at a time", False, repr(error))


def silent():
    """Connections that say nothing: the agent closes them when its idle limit passes."""
    while not stop.is_set():
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=90) as s:
                started = time.monotonic()
                closed = s.recv(1) == b""
                note("slow: silent until closed", closed and time.monotonic() - started > 20, "")
        except OSError as error:
            note("slow: silent until closed", False, repr(error))


def slow_reader():
    """Asks for screenshots and reads each answer 4 KiB at a time."""
    while not stop.wait(2):
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=60) as s:
                s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                s.sendall(f"GET /screenshot?scale=1&token={token} HTTP/1.1\r\nConnection: close\r\n\r\n".encode())
                answer = b""
                while chunk := s.recv(4096):
                    answer += chunk
                    time.sleep(0.005)
            note("slow: reads 4 KiB at a time", answer.startswith(b"HTTP/1.1 200") and len(answer) > 10000, answer[:40])
        except OSError as error:
            note("slow: reads 4 KiB at a time", False, repr(error))


def main():
    slow = [threading.Thread(target=f, daemon=True) for f in (trickler, trickler, silent, silent, slow_reader)]
    for thread in slow:
        thread.start()
    start, warm = time.monotonic(), None
    samples = []
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)  # a keep-alive client
    sent, next_sample = 0, start
    while time.monotonic() - start < seconds:
        if time.monotonic() >= next_sample:
            samples.append(footprint())
            next_sample += 60
            elapsed = int(time.monotonic() - start)
            print(f"  {elapsed:5d} s: RSS {samples[-1][0]} kB, {samples[-1][1]} descriptors, {sent} requests",
                  flush=True)
        check = random.choice(GOOD * 3 + BAD)
        keep_alive = random.random() < 0.5 and check.__name__.startswith("good")
        try:
            ok, detail = check(conn if keep_alive else None)
        except Exception as error:  # noqa: BLE001 - any failure of a good request counts
            ok, detail = False, repr(error)
            conn.close()
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
        note(check.__name__, ok, detail)
        sent += 1
        pause = start + sent / rate - time.monotonic()
        if pause > 0:
            time.sleep(pause)
    conn.close()
    stop.set()
    for thread in slow:
        thread.join(timeout=90)
    time.sleep(1)
    end = footprint()
    first = samples[1] if len(samples) > 1 else samples[0]  # after a minute of warm-up
    print(f"requests: {sent} in {seconds:.0f} s (bounded at {rate:g}/s) plus the slow clients")
    for kind, (good, bad) in sorted(counts.items()):
        print(f"  {kind}: {good} as expected, {bad} not")
    print(f"RSS: {samples[0][0]} kB at the start, {first[0]} kB after warm-up, {end[0]} kB at the end "
          f"(highest sample {max(s[0] for s in samples)} kB)")
    print(f"open descriptors: {samples[0][1]} at the start, {first[1]} after warm-up, {end[1]} at the end")
    for failure in failures:
        print("FAILED", failure)
    failed = sum(bad for _, bad in counts.values())
    rss_growth = end[0] - first[0]
    flat = end[1] <= first[1] and rss_growth < 16 * 1024
    print("PASS" if failed == 0 and flat else f"FAIL ({failed} failed, RSS {rss_growth:+d} kB, "
          f"descriptors {end[1] - first[1]:+d})")
    sys.exit(0 if failed == 0 and flat else 1)


main()
