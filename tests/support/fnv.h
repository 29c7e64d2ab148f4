// FNV-1a of 64 bits: the digest by which the tests pin outputs and pictures that must never change.
#pragma once
#include <cstdint>

constexpr uint64_t Fnv1aBasis = 0xcbf29ce484222325;
constexpr uint64_t Fnv1a(uint64_t h, uint8_t byte) { return (h ^ byte) * 0x100000001b3; }
// Over bytes, continued from h.
template <class Range>
constexpr uint64_t Fnv1a(const Range& bytes, uint64_t h = Fnv1aBasis) {
  for (const uint8_t b : bytes) h = Fnv1a(h, b);
  return h;
}
