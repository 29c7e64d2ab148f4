// Documents in a folder of their own, a password filled in directly, and runs of the encoder.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "encoder/encoder.h"
#include "tests/support/files.h"
#include "tests/support/recorder.h"

namespace fs = std::filesystem;

inline Ctl const Dialog = reinterpret_cast<Ctl>(0x1001);  // stands for the main dialog

void SetPath(wchar_t* field, const fs::path& p);

// The password state as if these keys had been pressed in this order.
void Password(const std::vector<int32_t>& codes);

class Docs : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // One run on in with the stem out, as the Run button does it.
  Outcome Run(const fs::path& in, const fs::path& out);
  // The output of a finished run on the bytes doc, under the current password.
  Bytes Encode(const Bytes& doc);
  std::vector<fs::path> Files() const;  // what the folder holds, recursively

  fs::path dir;
};
