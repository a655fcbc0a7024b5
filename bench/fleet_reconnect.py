#!/usr/bin/env python3
"""A counting TCP relay in front of the reference server for fleet_reconnect.sh: forwards every
connection from LISTEN_HOST:LISTEN_PORT to 127.0.0.1:TARGET_PORT and appends the time of each
accepted connection (seconds since the epoch) to LOG, one line each."""
import asyncio
import sys
import time

listen_host, listen_port, target_port, log_path = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
log = open(log_path, "a", buffering=1)


async def pipe(reader, writer):
    try:
        while data := await reader.read(65536):
            writer.write(data)
            await writer.drain()
    except (ConnectionError, OSError):
        pass
    finally:
        writer.close()


async def serve(reader, writer):
    log.write(f"{time.time():.6f}\n")
    try:
        up_reader, up_writer = await asyncio.open_connection("127.0.0.1", target_port)
    except OSError:
        writer.close()
        return
    await asyncio.gather(pipe(reader, up_writer), pipe(up_reader, writer))


async def main():
    server = await asyncio.start_server(serve, listen_host, listen_port, backlog=1024)
    async with server:
        await server.serve_forever()


asyncio.run(main())
