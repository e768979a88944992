// DOS names on a case-sensitive host file system.
#include "platform/posix/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "platform/posix/host_errors.h"

namespace platform::posix {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool equal_ignoring_case(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) {
      return false;
    }
  }
  return i == a.size() && b[i] == '\0';
}

std::vector<std::string> split_components(const std::string& name) {
  std::vector<std::string> components;
  std::string current;
  for (const char c : name) {
    if (is_separator(c)) {
      if (!current.empty()) {
        components.push_back(current);
      }
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) {
    components.push_back(current);
  }
  return components;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// Finds the entry of `directory` that `component` names; writes its real
// spelling to `entry`. A missing entry is file_not_found.
DosError match_entry(const std::string& directory, const std::string& component,
                     std::string& entry) {
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(directory.c_str()));
  if (!dir) {
    return dos_error_from_errno(errno, HostCall::open);
  }
  std::size_t matches = 0;
  // The tool is single-threaded, and readdir_r is deprecated in its favour.
  // cppcheck-suppress readdirCalled
  while (const dirent* item = ::readdir(dir.get())) {
    if (component == item->d_name) {
      entry = component;
      return 0;
    }
    if (equal_ignoring_case(component, item->d_name)) {
      ++matches;
      entry = item->d_name;
    }
  }
  if (matches == 0) {
    return dos_error::file_not_found;
  }
  return matches == 1 ? DosError{0} : ambiguous_name;
}

// Whether the last component of `name` is an extension alone, such as the
// ".EXE" that completing the name "SUB\" gives: DOS has no file without a base
// name. On a host, ".exe" would be a hidden file of its own.
bool has_no_base_name(const std::string& name) {
  const std::size_t cut = name.find_last_of("\\/");
  const std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
  return last.size() > 1 && last.front() == '.' && last != "..";
}

}  // namespace

DosError resolve_dos_name(const std::string& name, std::string& path) {
  if (has_no_base_name(name)) {
    return dos_error::file_not_found;
  }
  struct stat info {};
  if (::stat(name.c_str(), &info) == 0) {
    path = name;
    return 0;
  }
  if (name.empty()) {
    return dos_error::file_not_found;
  }
  const bool absolute = is_separator(name.front());
  std::string resolved = absolute ? "/" : "";
  const std::vector<std::string> components = split_components(name);
  for (std::size_t i = 0; i < components.size(); ++i) {
    const std::string& component = components[i];
    std::string entry = component;
    if (component != "." && component != "..") {
      const DosError error = match_entry(resolved.empty() ? "." : resolved, component, entry);
      // Whatever a separator follows is a directory on the way.
      const bool names_the_file = i + 1 == components.size() && !is_separator(name.back());
      if (error == dos_error::file_not_found && !names_the_file) {
        return dos_error::path_not_found;
      }
      if (error != 0) {
        return error;
      }
    }
    if (!resolved.empty() && resolved.back() != '/') {
      resolved.push_back('/');
    }
    resolved.append(entry);
  }
  // A name that ends in a separator stands for a directory; the separator
  // stays, so that opening a file by such a name fails as it would on DOS.
  if (is_separator(name.back()) && resolved.back() != '/') {
    resolved.push_back('/');
  }
  path = resolved;
  return 0;
}

}  // namespace platform::posix
