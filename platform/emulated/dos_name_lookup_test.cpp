// The DOS-style lookup over listings held in memory, as each host's own
// listing gives them: the matching rules, and the joining of the found names
// onto a root with the host's separator (Windows' "C:\" and "\").
#include "platform/emulated/dos_name_lookup.h"

#include <gtest/gtest.h>

#include <map>

namespace platform::emulated {
namespace {

// Directories by their host path; a path not listed here is no directory.
class ListedTree final : public DirectoryLister {
 public:
  explicit ListedTree(std::map<std::string, std::vector<std::string>> tree)
      : tree_(std::move(tree)) {}
  DosError list(const std::string& directory, std::vector<std::string>& names) override {
    const auto found = tree_.find(directory);
    if (found == tree_.end()) {
      return dos_error::path_not_found;
    }
    names = found->second;
    return 0;
  }

 private:
  std::map<std::string, std::vector<std::string>> tree_;
};

TEST(DosNameLookup, MatchesEachComponentAsDosWouldBelowTheHostsRoot) {
  const std::vector<std::string> games = {".",    "..",   "Prog.exe", "Noext",
                                          "Twin", "TWIN", "dot.",     "dot"};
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
      {"", "", dos_error::file_not_found, ""},
  };
  for (const Case& c : cases) {
    std::string path = "untouched";
    EXPECT_EQ(find_dos_name(c.name, c.start, '\\', tree, path), c.error) << c.name;
    EXPECT_EQ(path, c.error == 0 ? c.path : "untouched") << c.name;
  }
}

}  // namespace
}  // namespace platform::emulated
