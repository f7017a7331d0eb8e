// The dense-data reader over arbitrary DD banks: up to three banks under the
// event (any counts, versions and words), some raw banks already there, then
// DDGET and the unpackers of all 21 codes, and the packers over whatever was
// rebuilt. No word may make a routine crash, hang or touch words outside
// the buffer or a bank.
//
// Then the repack property: the same DD banks alone in a fresh event are
// unpacked and packed, and that stream unpacked and packed again must come
// out the same, block for block and word for word.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fuzz/bytes.hpp"
#include "fuzz/job.hpp"
#include "kernlib/kernlib.hpp"
#include "raw/dd.hpp"
#include "raw/raw.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string sink;
int event_number = 0;

void setup() {
  xtavo_fuzz::once(xtavo_test::Start::Framework, sink, [] {
    // FUZZ_DD_MESSAGES=1: the messages printed, for reading a failing input.
    if (const char* v = std::getenv("FUZZ_DD_MESSAGES"); v != nullptr && *v == '1') RECNTL.I(rec::kLimitS) = 0;
  });
}

// A bank at link j of sup with nd words from the input.
int book(xtavo_fuzz::InputBytes& in, int sup, int j, const char* id, int nl, int nd) {
  const int l = xtavo_test::book(sup, j, id, nl, nd, {.iod = 1});
  for (int k = 1; k <= nd; ++k) IQ(l + k) = in.i32();
  return l;
}

using Banks = std::vector<std::vector<int32_t>>;

// The data words of the DD banks under the event, head of the chain first.
Banks dd_banks() {
  Banks out;
  const int lrev = RCLINK.I(lk::kREV);
  int l = lrev > 0 && dd::nl(lrev) >= 9 ? LQ(lrev - 9) : 0;
  for (; l > 0; l = LQ(l)) {
    std::vector<int32_t> w(static_cast<size_t>(dd::nd(l)));
    for (size_t k = 0; k < w.size(); ++k) w[k] = IQ(l + 1 + static_cast<int>(k));
    out.push_back(std::move(w));
  }
  return out;
}

// A fresh event of the given kind holding only these DD banks, in this order.
void fresh_event(uint8_t flags, const Banks& banks) {
  xtavo_test::new_event();
  const int lrev = RCLINK.I(lk::kREV);
  IQ(lrev + 2) = flags & 1 ? 1000 : 3;
  IQ(lrev + 3) = flags & 2 ? 1974 : 5000;
  CRO.I(cro::header(hword::kRun)) = 5000;
  CRO.I(cro::header(hword::kEvt)) = ++event_number;
  dd::reset_drivers();
  DDPARM.I(dd::kOverride) = 0;
  DDMCN.I(dd::kMonitor) = 0;
  static const char* const kNames[] = {"DDOU", "DDCD", "DDLU", "DDXX"};
  for (size_t b = banks.size(); b-- > 0;) {
    int32_t l = 0;
    const int nd = static_cast<int>(banks[b].size());
    MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -9, kNames[b < 3 ? b : 3], 1, 1, nd, 1, 0);
    l = LQ(RCLINK.I(lk::kREV) - 9);
    for (int k = 0; k < nd; ++k) IQ(l + 1 + k) = banks[b][static_cast<size_t>(k)];
  }
}

// The end of what the job printed, shown before a disagreement stops the run.
[[noreturn]] void fail() {
  const size_t keep = 6000;
  std::fprintf(stderr, "--- job output%s:\n%s\n", sink.size() > keep ? " (end)" : "",
               sink.size() > keep ? sink.c_str() + sink.size() - keep : sink.c_str());
  __builtin_trap();
}

// Messages of severity E and above tallied so far.
int errors() {
  if (LQRE(1) == 0) return 0;
  const zebra::StoreView re = zebra::view(REBANK.I(2));
  return re.IQ(LQRE(1) + 4) + re.IQ(LQRE(1) + 5) + re.IQ(LQRE(1) + 6);
}

// Every code unpacked (FD last, as the drivers have it), each marked in
// refused[] when its unpacker reported an error (an error ends the unpacking
// of a block; the few that only drop one value count too); then every level
// packed into new DD banks, code by code in the drivers' order, each marked
// in flagged[] when its packer reported an error (a value it flagged, such
// as a slat number written as 255, which the unpacker reports again).
Banks unpack_and_pack(bool refused[dd::kCodes + 1], bool flagged[dd::kCodes + 1]) {
  DDGET();
  static const int32_t kOrder[dd::kCodes] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19, 20, 21, 14};
  for (const int32_t code : kOrder) {
    const int before = errors();
    DDUNPK(&code, 1);
    refused[code] = errors() != before;
  }
  static const std::vector<std::vector<int32_t>> kLevels = {
      {19, 1, 2, 3}, {4, 5, 6, 7, 8, 21}, {9, 10, 11}, {12, 13}, {14, 20}, {15, 16, 17, 18}};
  for (const auto& level : kLevels) {
    DDEXTR(level.data(), static_cast<int>(level.size()));
    for (const int32_t code : level) {
      const int before = errors();
      DDPACK(&code, 1);
      flagged[code] = errors() != before;
    }
  }
  DDLOG();
  return dd_banks();
}

// The blocks of a packed stream by code, each with its words.
std::map<int, std::vector<int32_t>> blocks(const Banks& banks) {
  std::map<int, std::vector<int32_t>> out;
  for (const auto& bank : banks) {
    size_t at = 1;
    while (at < bank.size()) {
      const uint32_t head = static_cast<uint32_t>(bank[at]);
      const int code = static_cast<int>(head & 63u);
      size_t n = head >> 16;
      if (n < 1) n = 1;
      if (n > bank.size() - at) n = bank.size() - at;
      auto& words = out[code];
      words.insert(words.end(), bank.begin() + static_cast<long>(at), bank.begin() + static_cast<long>(at + n));
      at += n;
    }
  }
  return out;
}

// The words of a block that its reader goes by. An SI block whose SIRD walk
// ended on a damaged bank has the count 0 and keeps the words of the banks
// copied before it, unread: only its header fields, SIRA words and count
// are compared.
std::vector<int32_t> read_part(int code, std::vector<int32_t> w) {
  if (code == 19 && w.size() >= 5 && (w[4] & 0xFF) == 0) {
    w.resize(5);
    w[0] &= 0xFFFF;
    w[4] &= 0xFF;
  }
  return w;
}

void repack(uint8_t flags, const Banks& input) {
  bool refused[dd::kCodes + 1] = {}, refused_again[dd::kCodes + 1] = {};
  bool flagged[dd::kCodes + 1] = {}, flagged_again[dd::kCodes + 1] = {};
  fresh_event(flags, input);
  const Banks first = unpack_and_pack(refused, flagged);
  fresh_event(flags, first);
  const Banks second = unpack_and_pack(refused_again, flagged_again);
  const auto a = blocks(first), b = blocks(second);
  for (int code = 0; code < 64; ++code) {
    // A block the first unpacking gave up on is packed from what it left.
    if (code >= 1 && code <= dd::kCodes && refused[code]) continue;
    // What the packers wrote, their unpackers take without an error.
    if (code >= 1 && code <= dd::kCodes && refused_again[code] && !flagged[code]) {
      std::fprintf(stderr, "repack: the packed block of code %d is refused\n", code);
      fail();
    }
    const auto ia = a.find(code), ib = b.find(code);
    const bool in_a = ia != a.end(), in_b = ib != b.end();
    if (!in_a && !in_b) continue;
    if (in_a && in_b && read_part(code, ia->second) == read_part(code, ib->second)) continue;
    std::fprintf(stderr, "repack: block of code %d differs (%zu and %zu words)\n", code,
                 in_a ? ia->second.size() : 0, in_b ? ib->second.size() : 0);
    if (in_a && in_b)
      for (size_t k = 0; k < ia->second.size() && k < ib->second.size(); ++k)
        if (ia->second[k] != ib->second[k])
          std::fprintf(stderr, "  word %zu: %08x then %08x\n", k + 1, static_cast<unsigned>(ia->second[k]),
                       static_cast<unsigned>(ib->second[k]));
    fail();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  sink.clear();
  xtavo_fuzz::InputBytes in(data, size);
  const uint8_t flags = in.u8();
  xtavo_test::new_event();
  const int lrev = RCLINK.I(lk::kREV);
  IQ(lrev + 2) = flags & 1 ? 1000 : 3;
  IQ(lrev + 3) = flags & 2 ? 1974 : 5000;
  CRO.I(cro::header(hword::kRun)) = 5000;
  CRO.I(cro::header(hword::kEvt)) = ++event_number;
  dd::reset_drivers();
  for (int k = 1; k <= dd::kCodes; ++k) DDCONS.I(dd::kPackSw + k) = DDCONS.I(dd::kUnpackSw + k) = 1;
  DDPARM.I(dd::kOverride) = flags & 4 ? 1 : 0;
  DDMCN.I(dd::kMonitor) = flags & 8 ? 3 : 0;

  // Raw banks already under DA, with links of their own.
  if (flags & 16) {
    const int nl = 1 + in.u8() % 23;
    int32_t& rev = RCLINK.I(lk::kREV);
    book(in, rev, 3, "DA", nl, 0);
    RCLINK.I(lk::kDA) = LQ(rev - 3);
    const int n = in.u8() % 4;
    for (int i = 0; i < n; ++i) {
      const int j = 1 + in.u8() % nl;
      book(in, RCLINK.I(lk::kDA), j, "RAWX", in.u8() % 8, in.u8() % 40);
    }
  }

  // The DD banks, the last booked at the head of the chain.
  const int nbanks = in.u8() % 4;
  Banks input;
  for (int b = 0; b < nbanks; ++b) {
    const int nd = in.u16() % 6000;
    const uint8_t head = in.u8();
    int32_t& rev = RCLINK.I(lk::kREV);
    const int l = book(in, rev, 9, b == 0 ? "DDLU" : (b == 1 ? "DDCD" : "DDOU"), 1, nd);
    // Mostly a sound first word (count and version), so the blocks are read.
    if (nd >= 1 && head < 200) IQ(l + 1) = static_cast<int32_t>(static_cast<uint32_t>(nd) | (head % 5u) << 26);
    std::vector<int32_t> w(static_cast<size_t>(nd));
    for (int k = 0; k < nd; ++k) w[static_cast<size_t>(k)] = IQ(l + 1 + k);
    input.insert(input.begin(), std::move(w));
  }

  DDGET();
  const int32_t all[] = {0}, fd = 14;
  DDUNPK(all, 1);
  DDUNPK(&fd, 1);
  if (flags & 32) {
    const int32_t again[] = {-4, -5, -7, -9, -10, -11, -12, -13, -14, -15, -16, -17, -18, -19, -20, -21};
    DDUNPK(again, 16);
  }
  // What was rebuilt goes through the packers and out again.
  if (flags & 64) {
    for (int level = 4; level <= 9; ++level) DDRBAT(level);
    DDGET();
  }
  repack(flags, input);
  return 0;
}
