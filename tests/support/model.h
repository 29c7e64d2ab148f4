// The encoding pass as the document format defines it, written apart from the program: the released
// flip table and, from it, which bit cells a password inverts. Documents encoded by the program must
// agree with it, so it is the oracle of the unit tests and of the whole program's tests alike.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "tests/support/files.h"

struct Entry {
  int32_t start, step;
};

// The released entry of key code 1..52 at occurrence number 1..5 under size class 0..4.
Entry Released(int32_t code, int32_t occ, int32_t sizeClass);

// The cells of poc bytes of zeros after a pass with the keys of these codes typed in this order:
// '1' where an odd number of the selected entries have n mod step == start, else '0'.
std::vector<uint32_t> Model(uint32_t poc, int32_t sizeClass, const std::vector<int32_t>& codes);

// The same as bytes, most significant bit first: what the pass XORs into a document of poc bytes.
Bytes ModelMask(uint32_t poc, int32_t sizeClass, const std::vector<int32_t>& codes);

int32_t Class(size_t poc);  // the size class of a document of poc bytes
// What the format makes of doc under the password typed as these labels.
Bytes Encoded(const Bytes& doc, std::wstring_view labels);
