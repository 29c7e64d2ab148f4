// The tests' own allocation of the bit buffer: it can fail, or change the document first, as
// nothing outside the program could make happen at that moment.
#pragma once
#include <functional>

extern bool failNextAlloc;
extern std::function<void()> beforeAlloc;  // runs once, between the count pass and expansion
