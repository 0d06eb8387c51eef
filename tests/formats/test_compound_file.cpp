/*
 * Checks how CompoundFile opens a container held in memory and hands out its streams.
 * CompoundFixture builds the container's bytes, open_bytes parses them, open_stream picks a stream
 * from a list of wanted names, and read_all drains it. Damaged containers go through the same
 * steps, and each step may be the one that stops, either with a CompoundFileError that carries a
 * text or by giving no stream.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "formats/compound_file.h"
#include "formats/xls_fixture.h"

namespace vellumor::formats {
namespace {

// Reads a whole stream the way the record reader does, in chunks.
std::string read_all(ByteSource& stream) {
  std::string bytes;
  std::vector<std::uint8_t> chunk(1000);
  for (std::uint64_t at = 0; at < stream.size();) {
    // A read may give fewer bytes than the chunk holds, so only the first got bytes are kept and
    // the position moves by that much. A read of nothing ends the loop, which would otherwise spin
    // when size() promises more than can be read.
    const std::size_t got = stream.read_at(at, chunk);
    if (got == 0) break;
    bytes.append(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    at += got;
  }
  return bytes;
}

TEST(CompoundFile, FindsStreamsByNameWhateverTheirCase) {
  const std::string workbook(5000, 'w');
  const std::string bytes = testing::CompoundFixture().stream("WORKBOOK", workbook).stream("Other", "o").bytes();
  const auto container = CompoundFile::open_bytes(bytes);
  EXPECT_EQ(container->stream_names().size(), 2u);

  constexpr std::array<std::string_view, 2> wanted = {"Workbook", "Book"};
  const auto stream = container->open_stream(wanted);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(read_all(*stream), workbook);

  // A name that is absent gives a null pointer, not an exception.
  constexpr std::array<std::string_view, 1> missing = {"Missing"};
  EXPECT_EQ(container->open_stream(missing), nullptr);
}

TEST(CompoundFile, HostileContainersStopWithAReason) {
  const std::string stream(6000, 's');
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"a loop in the sector table", testing::CompoundFixture().stream("Workbook", stream).loop_first_stream().bytes()},
      {"a stream longer than the file",
       testing::CompoundFixture().stream("Workbook", stream).claim_first_stream_size(0x7FFFFFF0).bytes()},
      {"a truncated container", testing::CompoundFixture().stream("Workbook", stream).bytes().substr(0, 3000)},
      {"no container at all", std::string(4096, 'x')},
  };
  constexpr std::array<std::string_view, 1> wanted = {"Workbook"};
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    // The container is refused, or the stream is left out (libgsf drops an entry longer than the
    // file), or reading it stops; never a hang or the claimed gigabytes.
    try {
      const auto container = CompoundFile::open_bytes(bytes);
      const auto opened = container->open_stream(wanted);
      if (opened) {
        read_all(*opened);
        ADD_FAILURE() << "read without complaint";
      }
    } catch (const CompoundFileError& error) {
      EXPECT_NE(std::string(error.what()), "");
    }
  }
}

TEST(CompoundFile, NamesTheLibraryAndItsVersion) { EXPECT_EQ(CompoundFile::library_version().rfind("libgsf ", 0), 0u); }

}  // namespace
}  // namespace vellumor::formats
