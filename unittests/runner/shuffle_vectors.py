#!/usr/bin/env python3
"""Prints SipHash-1-3 values and shuffled orders from an independent implementation.

CPython 3.11 and later hash bytes with SipHash-1-3; under PYTHONHASHSEED=0 its key is all zero.
The shuffle follows the harness's documented algorithm, with Python's own hash as the hash.
Run: PYTHONHASHSEED=0 python3 unittests/runner/shuffle_vectors.py
"""
import os
import struct
import sys

assert os.environ.get("PYTHONHASHSEED") == "0", "run with PYTHONHASHSEED=0"
assert sys.version_info >= (3, 11), "needs SipHash-1-3 (CPython 3.11 or later)"
assert sys.hash_info.algorithm == "siphash13"


def siphash13(data: bytes) -> int:
    return hash(data) & 0xFFFFFFFFFFFFFFFF


def u64(value: int) -> bytes:
    return struct.pack("<Q", value & 0xFFFFFFFFFFFFFFFF)


def shuffle(seed: int, names: list[str]) -> list[str]:
    names = list(names)
    data = u64(len(names))
    for name in names:
        data += u64(2) + name.encode() + b"\xff" + u64(0)
    extra = siphash13(data)
    state = seed
    n = len(names)
    for i in range(n):
        state = siphash13(u64(state) + u64(extra))
        j = i + state % (n - i)
        names[i], names[j] = names[j], names[i]
    return names


SUITE = [
    "fork_invalid_src_id_rejected", "fork_no_context_exits_1", "golden_clear_psyche_none",
    "golden_list_empty", "golden_list_psyches_empty", "golden_psyche_download_exists",
    "golden_psyche_download_none", "golden_pulse_wait_too_short", "golden_unknown_cmd",
    "pick_spec_all_online_agents_emits_all_live", "pick_spec_one_offline_agent_emits_auto",
    "pick_spec_resolve_invalid_id_returns_error",
    "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
    "pick_spec_zero_agents_emits_prompt_new",
]

for data in [b"", b"a", b"abcdefg", b"abcdefgh", bytes(range(15)), bytes(range(64))]:
    print(f"hash {data.hex() or '-'} {siphash13(data)}")
for seed, names in [(0, SUITE), (42, SUITE), (0xFFFFFFFFFFFFFFFF, SUITE),
                    (42, [n for n in SUITE if "golden" in n]), (7, SUITE[:1])]:
    print(f"shuffle {seed} {len(names)}: {' '.join(shuffle(seed, names))}")
