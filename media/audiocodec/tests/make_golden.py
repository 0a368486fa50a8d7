#!/usr/bin/env python3
"""Writes the audio codec's golden vectors with Python's audioop, an independent IMA ADPCM
implementation (same nibble order, clamps and state carry). Run once by hand; the files it
writes are committed and CI does not need Python:  python3 make_golden.py golden/"""
import audioop
import math
import struct
import sys
import warnings

warnings.filterwarnings("ignore", category=DeprecationWarning)
out = sys.argv[1] if len(sys.argv) > 1 else "golden"


class Lcg:
    def __init__(self, seed):
        self.s = seed

    def next(self):
        self.s = (self.s * 1103515245 + 12345) & 0x7FFFFFFF
        return self.s >> 8


def s16(values):
    return struct.pack("<%dh" % len(values), *values)


def write(name, data):
    with open("%s/%s" % (out, name), "wb") as f:
        f.write(data)


rng = Lcg(2024)

# 16-bit input, four 320-sample blocks: a tone, a full-scale square that drives the sample and
# the step index to their limits, silence that walks the index back to 0, and loud noise.
tone = [int(8000 * math.sin(2 * math.pi * 440 * i / 8000)) for i in range(320)]
square = [32767 if (i // 4) % 2 == 0 else -32768 for i in range(320)]
silence = [0] * 320
noise = [(rng.next() % 65536) - 32768 for _ in range(320)]
pcm = tone + square + silence + noise
write("pcm16_in.bin", s16(pcm))

state = None
blocks = b""
for b in range(4):
    start = state if state is not None else (0, 0)
    codes, state = audioop.lin2adpcm(s16(pcm[b * 320:(b + 1) * 320]), 2, state)
    blocks += struct.pack("<hHI", start[0], 0, start[1]) + codes
write("pcm16_adpcm.bin", blocks)

# Odd sample count from a fresh state. audioop writes whole bytes only, so the last code comes
# from the same input with one more sample behind it (its high nibble); the state is the one
# after the seventh sample.
odd = [100, -2000, 30000, 5, -7, 1234, -32768]
_, odd_state = audioop.lin2adpcm(s16(odd), 2, None)
codes, _ = audioop.lin2adpcm(s16(odd + [0]), 2, None)
write("odd_in.bin", s16(odd))
write("odd_adpcm.bin", struct.pack("<hHI", 0, 0, 0) + codes)
write("odd_state.bin", struct.pack("<hHI", odd_state[0], 0, odd_state[1]))

# Mu-law input: every byte value, then noise; expansion table of all 256 values.
mulaw = bytes(range(256)) + bytes(rng.next() & 255 for _ in range(384))
write("mulaw_in.bin", mulaw)
write("mulaw_lin.bin", audioop.ulaw2lin(bytes(range(256)), 2))
state = None
blocks = b""
for b in range(2):
    start = state if state is not None else (0, 0)
    codes, state = audioop.lin2adpcm(audioop.ulaw2lin(mulaw[b * 320:(b + 1) * 320], 2), 2, state)
    blocks += struct.pack("<hHI", start[0], 0, start[1]) + codes
write("mulaw_adpcm.bin", blocks)

# Decoder: blocks of random codes under headers at and near the limits.
headers = [(0, 0), (32767, 88), (-32768, 88), (-32768, 0), (32767, 0), (-1234, 40), (5000, 87)]
blocks = b""
pcm_out = b""
for pred, idx in headers:
    codes = bytes(rng.next() & 255 for _ in range(160))
    blocks += struct.pack("<hHI", pred, 0xA5A5, idx) + codes
    pcm_out += audioop.adpcm2lin(codes, 2, (pred, idx))[0]
# A block of all 0x77 codes (largest positive step each time) and one of 0xFF.
for pred, idx, byte in [(30000, 60, 0x77), (-30000, 60, 0xFF)]:
    codes = bytes([byte]) * 160
    blocks += struct.pack("<hHI", pred, 0, idx) + codes
    pcm_out += audioop.adpcm2lin(codes, 2, (pred, idx))[0]
write("decode_in.bin", blocks)
write("decode_out.bin", pcm_out)

# 8-bit PCM payload: 8 header bytes, then samples covering every byte value.
samples = bytes(range(256)) + bytes(rng.next() & 255 for _ in range(64))
write("pcm8_in.bin", bytes([0xC3] * 8) + samples)
write("pcm8_out.bin", audioop.lin2lin(samples, 1, 2))
