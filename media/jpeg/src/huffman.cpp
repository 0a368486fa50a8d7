#include "huffman.h"

#include <utility>
#include <vector>

namespace jpeg {

void HuffmanTable::clearCounts() {
  counts.fill(0);
  counts[256] = 1;
  built = false;
}

void HuffmanTable::build() {
  constexpr int kSymbols = 257;
  std::array<uint64_t, kSymbols> freq{};
  for (int i = 0; i < kSymbols; ++i) freq[static_cast<std::size_t>(i)] = counts[static_cast<std::size_t>(i)];
  freq[256] = 1;  // reserves one code point so that no code is all ones
  std::array<int, kSymbols> codeSize{};
  std::array<int, kSymbols> others;
  others.fill(-1);

  // Repeatedly merge the two least frequent trees; among equal counts the larger symbol goes
  // first. A heap ordered that way picks the same pair as scanning all symbols each time would.
  std::array<int, kSymbols> heap{};
  int heapSize = 0;
  auto before = [&freq](int a, int b) {  // true when a is to be merged before b
    const uint64_t fa = freq[static_cast<std::size_t>(a)], fb = freq[static_cast<std::size_t>(b)];
    return fa != fb ? fa < fb : a > b;
  };
  auto siftDown = [&](int i) {
    for (;;) {
      int best = i;
      const int l = 2 * i + 1, r = l + 1;
      if (l < heapSize && before(heap[static_cast<std::size_t>(l)], heap[static_cast<std::size_t>(best)])) best = l;
      if (r < heapSize && before(heap[static_cast<std::size_t>(r)], heap[static_cast<std::size_t>(best)])) best = r;
      if (best == i) return;
      std::swap(heap[static_cast<std::size_t>(i)], heap[static_cast<std::size_t>(best)]);
      i = best;
    }
  };
  auto pop = [&]() {
    const int top = heap[0];
    heap[0] = heap[static_cast<std::size_t>(--heapSize)];
    siftDown(0);
    return top;
  };
  for (int i = 0; i < kSymbols; ++i)
    if (freq[static_cast<std::size_t>(i)] != 0) heap[static_cast<std::size_t>(heapSize++)] = i;
  for (int i = heapSize / 2 - 1; i >= 0; --i) siftDown(i);

  while (heapSize >= 2) {
    int c1 = pop();
    int c2 = pop();
    freq[static_cast<std::size_t>(c1)] += freq[static_cast<std::size_t>(c2)];
    freq[static_cast<std::size_t>(c2)] = 0;
    // c1 goes back with its new count: at the bottom, then up to its place.
    int at = heapSize++;
    heap[static_cast<std::size_t>(at)] = c1;
    while (at > 0) {
      const int parent = (at - 1) / 2;
      if (!before(heap[static_cast<std::size_t>(at)], heap[static_cast<std::size_t>(parent)])) break;
      std::swap(heap[static_cast<std::size_t>(at)], heap[static_cast<std::size_t>(parent)]);
      at = parent;
    }
    ++codeSize[static_cast<std::size_t>(c1)];
    while (others[static_cast<std::size_t>(c1)] >= 0) {
      c1 = others[static_cast<std::size_t>(c1)];
      ++codeSize[static_cast<std::size_t>(c1)];
    }
    others[static_cast<std::size_t>(c1)] = c2;
    ++codeSize[static_cast<std::size_t>(c2)];
    while (others[static_cast<std::size_t>(c2)] >= 0) {
      c2 = others[static_cast<std::size_t>(c2)];
      ++codeSize[static_cast<std::size_t>(c2)];
    }
  }

  // Lengths can in principle grow up to the symbol count; fold everything above 16 down.
  std::vector<int> lengthCount(kSymbols + 1, 0);
  int maxLength = 0;
  for (int i = 0; i < kSymbols; ++i) {
    const int s = codeSize[static_cast<std::size_t>(i)];
    if (s != 0) {
      ++lengthCount[static_cast<std::size_t>(s)];
      if (s > maxLength) maxLength = s;
    }
  }
  for (int i = maxLength; i > 16; --i) {
    while (lengthCount[static_cast<std::size_t>(i)] > 0) {
      int j = i - 2;
      while (lengthCount[static_cast<std::size_t>(j)] == 0) --j;
      lengthCount[static_cast<std::size_t>(i)] -= 2;
      ++lengthCount[static_cast<std::size_t>(i - 1)];
      lengthCount[static_cast<std::size_t>(j + 1)] += 2;
      --lengthCount[static_cast<std::size_t>(j)];
    }
  }
  // Drop the reserved code point: it holds the longest code.
  int longest = 16;
  while (longest > 0 && lengthCount[static_cast<std::size_t>(longest)] == 0) --longest;
  if (longest > 0) --lengthCount[static_cast<std::size_t>(longest)];

  bits.fill(0);
  for (int l = 1; l <= 16; ++l) bits[static_cast<std::size_t>(l)] = static_cast<uint8_t>(lengthCount[static_cast<std::size_t>(l)]);

  // Symbols in order of their unadjusted code length, then value.
  valueCount = 0;
  for (int l = 1; l <= maxLength; ++l)
    for (int s = 0; s < 256; ++s)
      if (codeSize[static_cast<std::size_t>(s)] == l) values[static_cast<std::size_t>(valueCount++)] = static_cast<uint8_t>(s);

  // Codes: canonical, consecutive within a length.
  length.fill(0);
  code.fill(0);
  uint32_t c = 0;
  int k = 0;
  for (int l = 1; l <= 16; ++l) {
    for (int n = 0; n < bits[static_cast<std::size_t>(l)]; ++n, ++k) {
      const uint8_t sym = values[static_cast<std::size_t>(k)];
      code[sym] = static_cast<uint16_t>(c);
      length[sym] = static_cast<uint8_t>(l);
      ++c;
    }
    c <<= 1;
  }
  built = true;
}

}  // namespace jpeg
