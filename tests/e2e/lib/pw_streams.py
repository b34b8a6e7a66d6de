#!/usr/bin/env python3
"""Which way a program's sound reaches PipeWire, as the server itself sees it: from a pw-dump
snapshot, one line per audio output stream of the program, with the API of the client that
made it ("pipewire-pulse" for a PulseAudio client served by pipewire-pulse, "native" for a
client of PipeWire's own library), its name and the latency it asked of the graph.
Usage: pw_streams.py PW_DUMP_JSON PROGRAM   (PROGRAM: the process's binary name, e.g. demo)"""
import json
import sys


def streams(objects, program):
    props = {o["id"]: (o.get("info") or {}).get("props") or {} for o in objects}
    found = []
    for o in objects:
        p = props[o["id"]]
        if o["type"] != "PipeWire:Interface:Node" or p.get("media.class") != "Stream/Output/Audio":
            continue
        client = props.get(p.get("client.id"), {})
        if client.get("application.process.binary") != program:
            continue
        found.append((p.get("node.name", "?"), client.get("client.api") or "native",
                      p.get("node.latency", "?")))
    return found


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1]) as f:
        for name, api, latency in streams(json.load(f), sys.argv[2]):
            print(f"{api} {name} (latency {latency})")


if __name__ == "__main__":
    main()
