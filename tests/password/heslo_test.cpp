// The password as the keypad builds it, seen through a recording shell.
#include <gtest/gtest.h>

#include <random>

#include "password/heslo.h"
#include "tests/support/docs.h"
#include "tests/support/fnv.h"
#include "tests/support/keypad.h"

namespace {

// Presses keypad keys through the password functions and checks both the shared arrays they keep
// and the shell calls they make. The Keypad fixture gives the globals made-up control handles and
// an empty password, so shellCalls then holds only what a test itself causes. ExpectInvariants
// recounts heslotxt and holds HesloS, pocitadlo and hesloPoc to that count. The last test goes on
// to Encode, to show that the order of the keys does not matter.
Ctl Fake(uintptr_t n) { return reinterpret_cast<Ctl>(n); }

class Keypad : public Docs {
 protected:
  // The handles are in place before the password functions run, and the record is cleared last, so
  // that calls made while preparing do not count in a test.
  void SetUp() override {
    Docs::SetUp();
    listHeslo = Fake(4010);
    henc = Fake(4008);
    hres = Fake(4037);
    for (const Key& k : Keys) KeyCtl(k) = Fake(uintptr_t(k.id));
    ZeroHeslo();
    hesloPoc = 0;
    PrazdneHes();
    shellCalls.clear();
  }
  static ShellCall Shows(const std::wstring& text) { return {ShellCall::Text, listHeslo, false, text, {}}; }
  static ShellCall Enables(Ctl c, bool on) { return {ShellCall::Enable, c, on, {}, {}}; }
};

// Each occ must be the count of its code up to that position: codes 1, 2, 1 give 1, 1, 2 and leave
// count[1] at 2. A failed ASSERT leaves only this function, so a caller that loops has to look at
// HasFailure.
void ExpectInvariants() {
  const int32_t n = hesloPoc;
  ASSERT_TRUE(n >= 0 && n <= MaxHeslo);
  int32_t count[KeyCount + 1] = {};
  for (int32_t pos = 0; pos < MaxHeslo; ++pos) {
    if (pos < n) {
      ASSERT_TRUE(heslotxt[pos] >= 1 && heslotxt[pos] <= KeyCount);
      EXPECT_EQ(HesloS[pos].code, heslotxt[pos]);
      EXPECT_EQ(HesloS[pos].occ, ++count[heslotxt[pos]]) << "position " << pos;
    } else {
      EXPECT_EQ(heslotxt[pos], 0);
      EXPECT_EQ(HesloS[pos].occ, 0);
    }
  }
  for (int32_t code = 0; code <= KeyCount; ++code) EXPECT_EQ(pocitadlo[code], count[code]) << code;
}

TEST(KeyCodes, AreFixedForEveryKey) {
  for (const PadKey& k : PadKeys) EXPECT_EQ(KeyCode(k.id), k.code) << "key " << k.id;
  for (int id : {0, 4008, 4010, 4037, 4064}) EXPECT_EQ(KeyCode(id), 0) << id;
}

// The labels the command line takes: each key's own, upper and lower case apart.
TEST(KeyCodes, FollowTheLabels) {
  for (const PadKey& k : PadKeys) EXPECT_EQ(LabelCode(k.label), k.code) << "label " << unsigned(k.label);
  for (wchar_t c : std::wstring_view(L"abcdefghijklmnopqrstuvwyz*#&\\_\t\u00a0\u20ac"))
    EXPECT_EQ(LabelCode(c), 0) << unsigned(c);
  EXPECT_EQ(LabelCode(0), 0);
}

TEST_F(Keypad, DisplayAndRunFollowThePresses) {
  for (int32_t n = 1; n <= MaxHeslo; ++n) {
    shellCalls.clear();
    Heslo(KeyCode(4011 + n % 7));
    std::vector<ShellCall> expected{Shows(std::wstring(size_t(n), L'*') + std::wstring(size_t(20 - n), L' '))};
    // Each press from the fifth on enables henc again; the first four send the text alone.
    if (n >= 5) expected.push_back(Enables(henc, true));
    EXPECT_EQ(shellCalls, expected) << n;
    EXPECT_EQ(hesloPoc, n);
  }
  shellCalls.clear();
  Heslo(9);  // the 21st press changes nothing at all
  EXPECT_TRUE(shellCalls.empty());
  EXPECT_EQ(hesloPoc, MaxHeslo);
  EXPECT_EQ(pocitadlo[9], 0);
  ExpectInvariants();
}

TEST_F(Keypad, OccurrenceNumbersCountEachKey) {
  for (int i = 0; i < 7; ++i) Heslo(30);
  for (int pos = 0; pos < 7; ++pos) EXPECT_EQ((std::pair{heslotxt[pos], HesloS[pos].occ}), (std::pair{30, pos + 1}));
  EXPECT_EQ(pocitadlo[30], 7);
  ResetHeslo();
  for (int32_t code : {1, 2, 1}) Heslo(code);
  EXPECT_EQ(HesloS[0].occ, 1);
  EXPECT_EQ(HesloS[1].occ, 1);
  EXPECT_EQ(HesloS[2].occ, 2);
}

TEST_F(Keypad, ResetClearsEverythingAndSwitchesNothing) {
  for (int i = 0; i < 12; ++i) Heslo(1 + i % 4);
  shellCalls.clear();
  ResetHeslo();
  EXPECT_EQ(shellCalls, std::vector{Shows(std::wstring(20, L' '))});
  EXPECT_EQ(hesloPoc, 0);
  ExpectInvariants();
  // After 12 presses of four keys, key 3 stood at 3; a count left over would give 4 here.
  Heslo(3);
  EXPECT_EQ(heslotxt[0], 3);
  EXPECT_EQ(HesloS[0].occ, 1);
}

TEST_F(Keypad, InvariantsHoldAfterAnySequence) {
  std::mt19937 gen(52);
  for (int step = 0; step < 2000; ++step) {
    if (gen() % 23 == 0)
      ResetHeslo();
    else
      Heslo(int32_t(1 + gen() % 6));  // few keys, so that they repeat
    ExpectInvariants();
    if (HasFailure()) return;
  }
}

TEST_F(Keypad, KeysThenResetPasswordSwitchTogether) {
  for (bool on : {false, true}) {
    shellCalls.clear();
    on ? Ukaz() : Skry();
    std::vector<ShellCall> expected;
    for (const Key& k : Keys) expected.push_back(Enables(Fake(uintptr_t(k.id)), on));
    expected.push_back(Enables(hres, on));
    EXPECT_EQ(shellCalls, expected);
  }
}

TEST_F(Keypad, TypedPasswordEncodesByItsKeysNotTheirOrder) {
  const Bytes doc = Random(5000, 21);
  auto typed = [&](std::vector<int> ids) {
    // Presses add to what is there, so without the reset the second password would hold the first
    // one's seven keys too.
    ResetHeslo();
    for (int id : ids) Heslo(KeyCode(id));
    return Encode(doc);
  };
  const Bytes first = typed({4011, 4012, 4011, 4050, 4063, 4051, 4038});
  // Were the document left unchanged, the comparison of the two orders would pass without showing
  // anything.
  EXPECT_NE(first, doc);
  EXPECT_EQ(typed({4038, 4063, 4011, 4050, 4011, 4051, 4012}), first);
  // Pinned: documents encoded today must decode tomorrow.
  EXPECT_EQ(Fnv1a(first), 17229164868330928893u);
}

}  // namespace
