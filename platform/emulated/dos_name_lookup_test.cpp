// The DOS-style lookup over listings held in memory, as each host's own
// listing gives them: the matching rules, whatever order the entries come
// in, and the joining of the found names onto a root with the host's
// separator (Windows' "C:\" and "\").
#include "platform/emulated/dos_name_lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace platform::emulated {
namespace {

// Directories by their host path; a path not listed here is no directory.
template <typename Char>
class BasicListedTree final : public BasicDirectoryLister<Char> {
 public:
  using String = std::basic_string<Char>;

  explicit BasicListedTree(std::map<String, std::vector<String>> tree) : tree_(std::move(tree)) {}
  DosError list(const String& directory, BasicEntrySink<Char>& sink) override {
    const auto found = tree_.find(directory);
    if (found == tree_.end()) {
      return dos_error::path_not_found;
    }
    for (const String& name : found->second) {
      sink.take(name);
    }
    return 0;
  }

 private:
  std::map<String, std::vector<String>> tree_;
};
using ListedTree = BasicListedTree<char>;

TEST(DosNameLookup, MatchesEachComponentAsDosWouldBelowTheHostsRoot) {
  const std::vector<std::string> games = {".",    "..",   "Prog.exe", "Noext", "Twin",
                                          "TWIN", "dot.", "dot",      ".e"};
  ListedTree tree({
      {"C:\\", {"Games", "readme"}},
      {"C:\\Games", games},
      {"C:\\Games\\.", games},  // "." is passed on as it stands, not matched
      {".", {"Local.exe"}},
  });
  struct Case {
    std::string name;
    std::string start;
    DosError error;
    std::string path;
  };
  const Case cases[] = {
      {"GAMES\\PROG.EXE", "C:\\", 0, "C:\\Games\\Prog.exe"},
      {"games/prog.exe", "C:\\", 0, "C:\\Games\\Prog.exe"},
      {"GAMES\\NOEXT.", "C:\\", 0, "C:\\Games\\Noext"},
      {"GAMES\\DOT.", "C:\\", 0, "C:\\Games\\dot."},
      {"GAMES\\.\\PROG.EXE", "C:\\", 0, "C:\\Games\\.\\Prog.exe"},
      {"GAMES\\", "C:\\", 0, "C:\\Games\\"},
      {"GAMES\\.", "C:\\", 0, "C:\\Games\\."},  // "." is the directory itself, no extension
      {".", "", 0, "."},
      {"LOCAL.EXE", "", 0, "Local.exe"},
      {"GAMES\\TWIN", "C:\\", ambiguous_name, ""},
      {"GAMES\\Twin", "C:\\", ambiguous_name, ""},
      {"GAMES\\TWIN.", "C:\\", ambiguous_name, ""},
      {"GAMES\\NOEXT..", "C:\\", dos_error::file_not_found, ""},
      {"GAMES\\DOT..", "C:\\", dos_error::file_not_found, ""},
      {"GAMES\\XROG.EXE", "C:\\", dos_error::file_not_found, ""},
      {"GAMES\\PROG.EXX", "C:\\", dos_error::file_not_found, ""},
      {"GAMES\\NONE.EXE", "C:\\", dos_error::file_not_found, ""},
      {"NONE\\PROG.EXE", "C:\\", dos_error::path_not_found, ""},
      {"README\\X", "C:\\", dos_error::path_not_found, ""},
      {"GAMES\\NONE\\", "C:\\", dos_error::path_not_found, ""},
      {"GAMES\\.EXE", "C:\\", dos_error::file_not_found, ""},
      {"GAMES\\.E", "C:\\", dos_error::file_not_found, ""},  // the shortest extension alone
      {"", "", dos_error::file_not_found, ""},
  };
  for (const Case& c : cases) {
    std::string path = "untouched";
    EXPECT_EQ(find_dos_name(c.name, c.start, '\\', tree, path), c.error) << c.name;
    EXPECT_EQ(path, c.error == 0 ? c.path : "untouched") << c.name;
  }
}

// The current directory alone: its entries in the order given, then the
// listing ends with `error` (0 when it ends as it should).
class OneDirectory final : public DirectoryLister {
 public:
  OneDirectory(std::vector<std::string> entries, DosError error)
      : entries_(std::move(entries)), error_(error) {}
  DosError list(const std::string& directory, EntrySink& sink) override {
    if (directory != ".") {
      return dos_error::path_not_found;
    }
    for (const std::string& name : entries_) {
      sink.take(name);
    }
    return error_;
  }

 private:
  std::vector<std::string> entries_;
  DosError error_;
};

// The entries are matched as they come, in one pass: the entry that a name
// finds, or its ambiguity, is the same whichever of them comes first.
TEST(DosNameLookup, FindsTheSameEntryInEitherOrderOfTheListing) {
  struct Case {
    std::vector<std::string> entries;
    std::string name;
    DosError error;
    std::string path;
  };
  const Case cases[] = {
      {{"dot", "dot.", "other"}, "DOT.", 0, "dot."},
      {{"dot", "Dot", "dot."}, "DOT.", 0, "dot."},  // twins without the dot are not looked at
      {{"dot.", "DOT.", "dot"}, "DOT.", ambiguous_name, ""},
      {{"dot", "DOT", "other."}, "DOT.", ambiguous_name, ""},
      {{"twin", "TWIN", "other"}, "twin", ambiguous_name, ""},
      {{"Prog.exe", "prog.ex", "rog.exe"}, "PROG.EXE", 0, "Prog.exe"},
      {{"a", "b."}, "A.", 0, "a"},  // the shortest base name still loses its dot
      {{"a", "a."}, "A..", dos_error::file_not_found, ""},  // two dots are no empty extension
  };
  for (const Case& c : cases) {
    for (const bool reversed : {false, true}) {
      std::vector<std::string> entries = c.entries;
      if (reversed) {
        std::reverse(entries.begin(), entries.end());
      }
      OneDirectory directory(entries, 0);
      std::string path = "untouched";
      EXPECT_EQ(find_dos_name(c.name, "", '/', directory, path), c.error)
          << c.name << (reversed ? ", reversed" : "");
      EXPECT_EQ(path, c.error == 0 ? c.path : "untouched")
          << c.name << (reversed ? ", reversed" : "");
    }
  }
}

// Entries given before a listing fails are no match: the ones it did not
// give may include a twin that makes the name ambiguous.
TEST(DosNameLookup, GivesTheErrorOfAListingThatBreaksOffNotWhatItGaveBefore) {
  const std::string names[] = {"PROG.EXE", "PROG.", "PROG.EXE\\X", "NONE"};
  for (const std::string& name : names) {
    OneDirectory directory({"prog.exe", "prog"}, dos_error::read_fault);
    std::string path = "untouched";
    EXPECT_EQ(find_dos_name(name, "", '/', directory, path), dos_error::read_fault) << name;
    EXPECT_EQ(path, "untouched") << name;
  }
}

// Windows lists and opens names in UTF-16: the lookup works on them as they
// stand, so an entry that has no UTF-8 spelling (an unpaired surrogate)
// still leads on, and letters outside ASCII match only as spelled.
TEST(DosNameLookup, MatchesUtf16NamesAsTheyStand) {
  const std::wstring odd_directory = std::wstring(L"Odd") + wchar_t{0xD800};
  BasicListedTree<wchar_t> tree({
      {L"C:\\", {odd_directory, L"Spiele"}},
      {L"C:\\" + odd_directory, {L"Prog.exe"}},
      {L"C:\\Spiele", {L"\u00C4rger.exe", L"Twin", L"TWIN"}},
  });
  struct Case {
    std::wstring name;
    DosError error;
    std::wstring path;
  };
  const Case cases[] = {
      {odd_directory + L"\\PROG.EXE", 0, L"C:\\" + odd_directory + L"\\Prog.exe"},
      {L"SPIELE\\\u00C4RGER.EXE", 0, L"C:\\Spiele\\\u00C4rger.exe"},
      {L"SPIELE\\\u00E4RGER.EXE", dos_error::file_not_found, L""},
      {L"SPIELE\\TWIN", ambiguous_name, L""},
  };
  for (const Case& c : cases) {
    std::wstring path;
    EXPECT_EQ(find_dos_name(c.name, L"C:\\", L'\\', tree, path), c.error);
    EXPECT_EQ(path, c.path);
  }
}

}  // namespace
}  // namespace platform::emulated
