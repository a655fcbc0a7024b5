#!/usr/bin/env python3
"""Hostile LAN clients against one agent's LAN API, and a good client beside them.

Runs every attack given at once for --seconds: connections that dribble their request head,
strangers streaming huge or endless bodies, bodies nested far too deep, and clients that pipeline
requests without ever reading the answers. Meanwhile a good client asks GET /ping over and over.
Prints one JSON line: the good client's answers and latencies, whether the agent process is still
alive, and its resident size (now and at its peak, from /proc).

    lan_flood.py --port P --pid PID [--slow N] [--big N] [--chunked N] [--deep N] [--pipelined N]
"""
import argparse
import asyncio
import json
import multiprocessing
import os
import time

HOST = "127.0.0.1"


def status_kb(pid, field):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        return None
    return None


class Flood:
    def __init__(self, args):
        self.args = args
        self.end = time.monotonic() + args.seconds
        self.latencies = []
        self.failures = 0
        self.failure_reasons = {}
        self.closed_by_agent = 0
        self.peak_rss = 0

    def running(self):
        return time.monotonic() < self.end

    async def open(self):
        return await asyncio.wait_for(asyncio.open_connection(HOST, self.args.port), 5)

    async def attack(self, one_round):
        """Repeats one attack round until the run ends; a closed or refused connection starts anew."""
        while self.running():
            writer = None
            try:
                reader, writer = await self.open()
                await one_round(reader, writer)
            except (OSError, asyncio.TimeoutError, asyncio.IncompleteReadError):
                self.closed_by_agent += 1
                await asyncio.sleep(0.05)
            finally:
                if writer:
                    writer.close()

    async def slow_head(self, reader, writer):
        writer.write(b"GET /ping HTTP/1.1\r\nHost: a\r\nX-Slow: ")
        while self.running():
            await writer.drain()
            await asyncio.sleep(1)
            if reader.at_eof():
                raise OSError("closed")
            writer.write(b"a")

    async def big_body(self, reader, writer):
        size = self.args.big_mib * 1024 * 1024
        writer.write(b"POST /command HTTP/1.1\r\nHost: a\r\nContent-Length: %d\r\n\r\n" % size)
        chunk = b" " * 65536
        for _ in range(size // len(chunk)):
            if not self.running() or reader.at_eof():
                return
            writer.write(chunk)
            await writer.drain()

    async def chunked_body(self, reader, writer):
        writer.write(b"POST /command HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n")
        chunk = b"%x\r\n%s\r\n" % (65536, b" " * 65536)
        while self.running() and not reader.at_eof():
            writer.write(chunk)
            await writer.drain()

    async def deep_body(self, reader, writer):
        body = b'{"a":' + b"[" * 100000 + b"]" * 100000 + b"}"
        writer.write(b"POST /command HTTP/1.1\r\nHost: a\r\nContent-Length: %d\r\n\r\n%s" % (len(body), body))
        await writer.drain()
        await reader.readuntil(b"\r\n\r\n")
        await asyncio.sleep(0.05)

    async def pipelined(self, reader, writer):
        # Requests by the thousand, answers never read.
        writer.write(b"GET /ping HTTP/1.1\r\nHost: a\r\n\r\n" * 5000)
        while self.running():
            await writer.drain()
            await asyncio.sleep(0.5)
            writer.write(b"GET /ping HTTP/1.1\r\nHost: a\r\n\r\n" * 1000)

    async def good_client(self):
        await asyncio.sleep(self.args.warmup)
        while self.running():
            started = time.monotonic()
            try:
                reader, writer = await self.open()
                writer.write(b"GET /ping HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n")
                await writer.drain()
                answer = await asyncio.wait_for(reader.read(), 5)
                writer.close()
                if not answer.startswith(b"HTTP/1.1 200"):
                    raise OSError("status " + answer[:12].decode(errors="replace"))
                self.latencies.append((time.monotonic() - started) * 1000)
            except (OSError, asyncio.TimeoutError) as error:
                self.failures += 1
                reason = type(error).__name__ + (": " + str(error) if str(error) else "")
                self.failure_reasons[reason] = self.failure_reasons.get(reason, 0) + 1
            await asyncio.sleep(0.02)

    async def watch_memory(self):
        while self.running():
            self.peak_rss = max(self.peak_rss, status_kb(self.args.pid, "VmRSS") or 0)
            await asyncio.sleep(0.1)

    def good_client_process(self, results):
        """The good client in a process of its own, so the attackers' work does not delay it."""
        asyncio.run(self.good_client())
        results.put((self.latencies, self.failures, self.failure_reasons))

    async def run(self):
        args = self.args
        results = multiprocessing.Queue()
        good = multiprocessing.Process(target=self.good_client_process, args=(results,))
        good.start()
        tasks = [self.watch_memory()]
        for count, attack in ((args.slow, self.slow_head), (args.big, self.big_body), (args.chunked, self.chunked_body),
                              (args.deep, self.deep_body), (args.pipelined, self.pipelined)):
            tasks += [self.attack(attack) for _ in range(count)]
        await asyncio.gather(*tasks)
        self.latencies, self.failures, self.failure_reasons = await asyncio.get_running_loop().run_in_executor(
            None, results.get)
        good.join()

    def report(self):
        ordered = sorted(self.latencies)

        def at(fraction):
            return round(ordered[min(len(ordered) - 1, int(fraction * len(ordered)))], 1) if ordered else None

        alive = os.path.exists(f"/proc/{self.args.pid}") and status_kb(self.args.pid, "VmRSS") is not None
        return {"alive": alive, "pings": len(ordered), "failed": self.failures, "failures": self.failure_reasons,
                "p50_ms": at(0.5), "p99_ms": at(0.99),
                "max_ms": at(1.0), "attacks_closed": self.closed_by_agent, "rss_peak_sampled_kb": self.peak_rss,
                "vm_hwm_kb": status_kb(self.args.pid, "VmHWM"), "rss_end_kb": status_kb(self.args.pid, "VmRSS")}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--seconds", type=float, default=5)
    parser.add_argument("--warmup", type=float, default=0.5, help="seconds of attack before the good client starts")
    parser.add_argument("--slow", type=int, default=0, help="connections dribbling their head")
    parser.add_argument("--big", type=int, default=0, help="strangers sending announced bodies")
    parser.add_argument("--big-mib", type=int, default=60)
    parser.add_argument("--chunked", type=int, default=0, help="strangers sending endless chunked bodies")
    parser.add_argument("--deep", type=int, default=0, help="clients sending bodies nested 100,000 deep")
    parser.add_argument("--pipelined", type=int, default=0, help="clients pipelining requests, reading nothing")
    flood = Flood(parser.parse_args())
    asyncio.run(flood.run())
    print(json.dumps(flood.report()), flush=True)


if __name__ == "__main__":
    main()
