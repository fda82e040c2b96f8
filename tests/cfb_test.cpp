/*
 * Tests the compound file reader against images from buildCfb, first intact and then with single
 * header, FAT or directory fields overwritten. The helpers reduce a result to its error message,
 * empty on success, so fault cases can be kept in tables. Faults in the header or directory start
 * must fail at open, while faults in one stream's chain must appear only when that stream is read.
 * The last test makes table chains loop and checks that opening still ends.
 */
#include <gtest/gtest.h>

#include <string>

#include "cfb_builder.h"
#include "extract/cfb.h"

using extract::openCFB;
using testutil::buildCfb;
using testutil::CfbImage;
using testutil::putU16;
using testutil::putU32;

namespace {

std::string pattern(size_t n, char seed) {
  std::string s(n, '\0');
  // The bytes repeat every 251 positions, which lines up with neither 64-byte units nor 512-byte
  // sectors, so neighbouring blocks differ and a swapped or repeated one is noticed.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7 % 251);
  return s;
}

// 4095 and 4096 bytes sit on either side of the mini stream cutoff. 9000 bytes need 18 sectors of
// 512 or 3 of 4096, with the last partly filled.
const std::string kSmall = pattern(4095, 'a');
const std::string kLarge = pattern(4096, 'b');
const std::string kLonger = pattern(9000, 'c');

// Directory entry 0 is the root, so Small, Large and Longer are entries 1, 2 and 3 in both
// dirEntryOffset() and starts.
CfbImage sample(int shift = 9) {
  return buildCfb({{"Small", kSmall}, {"Large", kLarge}, {"Longer", kLonger}}, shift);
}

std::string openError(const std::string& bytes) {
  auto f = openCFB(bytes);
  return f ? "" : f.error().message;
}

std::string streamError(const std::string& bytes, const std::string& name) {
  auto f = openCFB(bytes);
  // The prefix separates a failed open from a failed read. An expected message without it also
  // proves that the damaged file still opened.
  if (!f) return "open: " + f.error().message;
  auto s = f->stream(name);
  return s ? "" : s.error().message;
}

TEST(Cfb, ReadsMiniAndRegularStreams) {
  for (int shift : {9, 12}) {
    CfbImage img = sample(shift);
    auto f = openCFB(img.bytes);
    ASSERT_TRUE(f) << f.error().message;
    EXPECT_EQ(f->sectorSize(), size_t{1} << shift);
    EXPECT_TRUE(f->streams().at("Small").mini);
    EXPECT_FALSE(f->streams().at("Large").mini);
    EXPECT_EQ(f->stream("Small").value(), kSmall) << shift;
    EXPECT_EQ(f->stream("Large").value(), kLarge) << shift;
    EXPECT_EQ(f->stream("Longer").value(), kLonger) << shift;
  }
}

TEST(Cfb, SectorZeroFollowsTheHeaderSizedSector) {
  CfbImage img = sample(12);
  auto f = openCFB(img.bytes);
  ASSERT_TRUE(f);
  // Subtracting the pointers works only if both results are views into the same buffer, with
  // sector 1 directly after sector 0.
  EXPECT_EQ(f->sectorBytes(0).value().data() - f->sectorBytes(1).value().data(), -4096);
  EXPECT_EQ(f->sectorBytes(0).value().substr(0, 4), img.bytes.substr(4096, 4));
  // One block is the header, so the block count less one is the first number past the end: 9
  // blocks hold sectors 0 to 7, and 8 is out of range.
  uint32_t past = static_cast<uint32_t>(img.bytes.size() / 4096 - 1);
  EXPECT_EQ(f->sectorBytes(past).error().message, "sector " + std::to_string(past) + " out of range");
  // A number beyond the FAT ends the chain rather than giving an error.
  EXPECT_EQ(f->fatNext(0xFFFFFFF0u), extract::kCfbEndOfChain);
}

TEST(Cfb, HeaderFaults) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string want;
  };
  std::string good = sample().bytes;
  // Mutates a fresh copy each time, so no case sees another's damage.
  auto with = [&](auto mutate) {
    std::string b = good;
    mutate(b);
    return b;
  };
  // Some cases also fix the order of checks: the file cut to its header has no FAT sector left,
  // yet the DIFAT error must win. A header slot pointing outside the file is skipped, so with no
  // other slot in use the result is an empty FAT, not a range error.
  const Case cases[] = {
      {"511 bytes", good.substr(0, 511), "not an OLE2 compound file"},
      {"bad signature", with([](std::string& b) { b[7] = 0; }), "not an OLE2 compound file"},
      {"shift 6", with([](std::string& b) { putU16(b, 30, 6); }), "bad sector shift 6"},
      {"shift 17", with([](std::string& b) { putU16(b, 30, 17); }), "bad sector shift 17"},
      {"difat out of range", with([](std::string& b) { putU32(b, 68, 9999); putU32(b, 72, 1); }),
       "difat sector out of range"},
      {"difat out of range, header only",
       with([](std::string& b) { b.resize(512); putU32(b, 68, 3); putU32(b, 72, 1); }), "difat sector out of range"},
      {"empty FAT", with([](std::string& b) { for (int i = 0; i < 109; ++i) putU32(b, 76 + 4 * i, 0xFFFFFFFF); }),
       "empty FAT"},
      {"FAT sectors outside the file", with([](std::string& b) { putU32(b, 76, 777); }), "empty FAT"},
      {"directory out of range", with([](std::string& b) { putU32(b, 48, 9999); }),
       "directory: sector 9999 out of range"},
  };
  for (const auto& c : cases) EXPECT_EQ(openError(c.bytes), c.want) << c.name;
}

TEST(Cfb, ChainFaults) {
  // One image serves every case, so the start sectors taken from it here hold for each copy.
  CfbImage img = sample();
  const uint32_t largeStart = img.starts[2];
  const uint32_t longerStart = img.starts[3];
  struct Case {
    const char* name;
    std::string bytes;
    std::string stream;
    std::string want;
  };
  auto with = [&](auto mutate) {
    CfbImage m = img;
    mutate(m);
    return m.bytes;
  };
  // The loops close inside the declared size: Small owns units 0 to 63, so sending unit 10 back to
  // 0 repeats before 4095 bytes are read. The value 500 overwrites Small's start, which counts
  // mini units, not sectors.
  const Case cases[] = {
      {"regular loop", with([&](CfbImage& m) { m.setFat(longerStart + 1, longerStart); }), "Longer",
       "sector chain loop"},
      {"regular self loop", with([&](CfbImage& m) { m.setFat(largeStart, largeStart); }), "Large",
       "sector chain loop"},
      {"regular out of range", with([&](CfbImage& m) { m.setFat(largeStart, 5000); }), "Large",
       "sector 5000 out of range"},
      {"mini loop", with([&](CfbImage& m) { m.setMiniFat(10, 0); }), "Small", "mini chain loop"},
      {"mini out of range", with([&](CfbImage& m) { putU32(m.bytes, m.dirEntryOffset(1) + 116, 500); }), "Small",
       "mini sector out of range"},
      {"case-sensitive name", img.bytes, "small", "stream \"small\" not found"},
      {"missing", img.bytes, "Book", "stream \"Book\" not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(streamError(c.bytes, c.stream), c.want) << c.name;
}

TEST(Cfb, ChainLengthAgainstDeclaredSize) {
  CfbImage img = sample();
  // Longer chain than size: cut. Shorter: short, no error.
  CfbImage cut = img;
  // Byte 120 of an entry is its size. 5000 is still above the cutoff, so the stream stays in
  // regular sectors and only 10 of its 18 are needed.
  putU32(cut.bytes, cut.dirEntryOffset(3) + 120, 5000);
  EXPECT_EQ(openCFB(cut.bytes)->stream("Longer").value(), kLonger.substr(0, 5000));
  CfbImage shorter = img;
  // Ending the chain at the first sector leaves 512 bytes of the declared 9000.
  shorter.setFat(img.starts[3], extract::kCfbEndOfChain);
  EXPECT_EQ(openCFB(shorter.bytes)->stream("Longer").value(), kLonger.substr(0, 512));
  // A small stream is read from regular sectors when the mini stream fails.
  CfbImage noMini = buildCfb({{"Data", std::string(5000, 'x')}});
  // A declared size of 100 makes Data count as small although its bytes lie in regular sectors.
  // With the mini stream unreadable, its start must be taken as a regular sector number.
  putU32(noMini.bytes, noMini.dirEntryOffset(1) + 120, 100);
  putU32(noMini.bytes, noMini.dirEntryOffset(0) + 116, 9999);  // root chain unreadable
  auto f = openCFB(noMini.bytes);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->miniStream().empty());
  EXPECT_EQ(f->stream("Data").value(), std::string(100, 'x'));
}

TEST(Cfb, DirectoryEntries) {
  CfbImage img = sample();
  auto f0 = openCFB(img.bytes);
  ASSERT_TRUE(f0);
  // The root has an entry too but is not listed as a stream.
  EXPECT_EQ(f0->streams().size(), 3u);
  // The length includes a two-byte terminator, so 0 and 1 leave no room for a name and the entry
  // is dropped.
  for (uint16_t len : {0, 1}) {
    CfbImage m = img;
    putU16(m.bytes, m.dirEntryOffset(1) + 64, len);
    auto f = openCFB(m.bytes);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->streams().count("Small"), 0u) << len;
  }
  // Type other than stream or root: ignored.
  CfbImage storage = img;
  // Byte 66 holds the type, and 1 is a storage, the format's folder.
  storage.bytes[storage.dirEntryOffset(2) + 66] = 1;
  EXPECT_EQ(openCFB(storage.bytes)->streams().count("Large"), 0u);
}

// Table chains whose header counts allow billions of steps stop at a
// bound derived from the file size.
TEST(Cfb, LoopingTableChainsTerminate) {
  CfbImage img = sample();
  // DIFAT: a sector whose last entry names itself, count 0xFFFFFFFF.
  CfbImage difat = img;
  // Taken before the append, this is the first number past the end, which the added 512 bytes then
  // occupy. Filled with 0xFF they name no FAT sectors, and bytes 508 to 511 hold the link to the
  // next DIFAT sector.
  const uint32_t spare = static_cast<uint32_t>(difat.bytes.size() / 512 - 1);
  difat.bytes.append(512, '\xFF');
  putU32(difat.bytes, difat.sectorOffset(spare) + 508, spare);
  putU32(difat.bytes, 68, spare);
  putU32(difat.bytes, 72, 0xFFFFFFFF);
  auto f = openCFB(difat.bytes);
  ASSERT_TRUE(f) << f.error().message;
  EXPECT_LE(f->fat().size(), 512u);
  // The header's own list still supplies the real FAT, so streams must stay readable despite the
  // loop.
  EXPECT_EQ(f->stream("Longer").value(), kLonger);

  // Mini FAT chain looping through the FAT, count 0xFFFFFFFF.
  CfbImage mini = img;
  mini.setFat(mini.miniFatSector, mini.miniFatSector);
  putU32(mini.bytes, 64, 0xFFFFFFFF);
  auto g = openCFB(mini.bytes);
  ASSERT_TRUE(g) << g.error().message;
  // The bound is 128 entries for each 512-byte block of the file: 38 blocks here allow 4864
  // entries.
  EXPECT_LE(g->miniFAT().size(), 128u * (mini.bytes.size() / 512));
  // Small needs just the first 64 entries, which the first pass over the sector already supplies.
  EXPECT_EQ(g->stream("Small").value(), kSmall);
}

}  // namespace
