#!/usr/bin/env python3
"""Forwards TCP connections from a local port to another, each byte held back for a given
delay in each direction, as a network link of that latency would: what comes in is sent on
in order once its time has come, so that a stream keeps flowing while it waits.

  delay_proxy.py LISTEN_PORT TARGET_PORT ONE_WAY_MILLISECONDS

Prints "ready" once it listens; runs until it is killed.
"""
import collections
import socket
import sys
import threading
import time


def forward(source, target, delay):
    """Sends what source gives to target, each piece delay seconds after it came."""
    pieces = collections.deque()
    ready = threading.Condition()
    done = [False]

    def send():
        while True:
            with ready:
                while not pieces and not done[0]:
                    ready.wait()
                if not pieces:
                    break
                due, data = pieces.popleft()
            wait = due - time.monotonic()
            if wait > 0:
                time.sleep(wait)
            try:
                target.sendall(data)
            except OSError:
                break
        try:
            target.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    sender = threading.Thread(target=send, daemon=True)
    sender.start()
    while True:
        try:
            data = source.recv(65536)
        except OSError:
            data = b""
        with ready:
            if not data:
                done[0] = True
                ready.notify()
                break
            pieces.append((time.monotonic() + delay, data))
            ready.notify()
    sender.join()


def serve(client, target_port, delay):
    server = socket.create_connection(("127.0.0.1", target_port))
    for s in (client, server):
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    threads = [threading.Thread(target=forward, args=(client, server, delay), daemon=True),
               threading.Thread(target=forward, args=(server, client, delay), daemon=True)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    client.close()
    server.close()


def main():
    listen_port, target_port, one_way = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]) / 1000
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", listen_port))
    listener.listen()
    print("ready", flush=True)
    while True:
        client, _ = listener.accept()
        threading.Thread(target=serve, args=(client, target_port, one_way), daemon=True).start()


if __name__ == "__main__":
    main()
