// The client binary ships without its debug information, which lies beside
// it for symbolising crash reports.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Section {
  std::string name;
  std::string bytes;
};

// The sections of a 64-bit ELF file, by name; none when it is not one.
std::optional<std::vector<Section>> sections_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < sizeof(Elf64_Ehdr) || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) return std::nullopt;
  Elf64_Ehdr header;
  std::memcpy(&header, file.data(), sizeof header);
  std::vector<Elf64_Shdr> headers(header.e_shnum);
  for (std::size_t i = 0; i < headers.size(); ++i) {
    std::memcpy(&headers[i], file.data() + header.e_shoff + i * sizeof(Elf64_Shdr), sizeof(Elf64_Shdr));
  }
  const Elf64_Shdr& names = headers.at(header.e_shstrndx);
  std::vector<Section> out;
  for (const auto& h : headers) {
    Section s{std::string(file.data() + names.sh_offset + h.sh_name), {}};
    if (h.sh_type != SHT_NOBITS) s.bytes = file.substr(h.sh_offset, h.sh_size);
    out.push_back(std::move(s));
  }
  return out;
}

const Section* find(const std::vector<Section>& sections, const std::string& name) {
  for (const auto& s : sections) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

TEST(ReleaseBinary, CarriesNoDebugInformationAndLinksTheFileBesideIt) {
  const std::filesystem::path client = PM_CLIENT_BINARY_PATH;
  auto sections = sections_of(client);
  ASSERT_TRUE(sections) << client;
  EXPECT_EQ(find(*sections, ".debug_info"), nullptr) << "debug information left in " << client;
  // Function names stay for the crash reports' backtraces.
  EXPECT_NE(find(*sections, ".dynsym"), nullptr);
  const Section* link = find(*sections, ".gnu_debuglink");
  ASSERT_NE(link, nullptr) << "no link to the debug file";
  const std::string linked = link->bytes.c_str();
  EXPECT_EQ(linked, client.filename().string() + ".debug");

  auto debug = sections_of(client.parent_path() / linked);
  ASSERT_TRUE(debug) << "no debug file beside " << client;
  const Section* info = find(*debug, ".debug_info");
  ASSERT_NE(info, nullptr);
  EXPECT_GT(info->bytes.size(), 0U);
  // Both carry the same build id, so a crash's addresses map onto this file.
  const Section* id = find(*sections, ".note.gnu.build-id");
  const Section* debug_id = find(*debug, ".note.gnu.build-id");
  ASSERT_NE(id, nullptr);
  ASSERT_NE(debug_id, nullptr);
  EXPECT_EQ(id->bytes, debug_id->bytes);
}

}  // namespace
