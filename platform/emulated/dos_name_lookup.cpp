// The DOS-style name lookup over a host's directory listings.
#include "platform/emulated/dos_name_lookup.h"

#include <vector>

namespace platform::emulated {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) {
      return false;
    }
  }
  return true;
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

bool ends_in_one_dot(std::string_view component) {
  const std::size_t n = component.size();
  return n >= 2 && component[n - 1] == '.' && component[n - 2] != '.';
}

// The entries that one spelling matches: how many, and the last one's name.
struct Matches {
  std::size_t count = 0;
  std::string entry;

  void add(std::string_view name) {
    ++count;
    entry = name;
  }
};

// Matches a component against a directory's entries as the listing gives
// them, in one pass: the entries spelled as the component, and, for a last
// component ending in one dot, those spelled as it without the dot.
class ComponentMatcher final : public EntrySink {
 public:
  ComponentMatcher(std::string_view component, bool last)
      : component_(component),
        component_without_dot_(last && ends_in_one_dot(component)
                                   ? component.substr(0, component.size() - 1)
                                   : std::string_view{}) {}

  void take(std::string_view name) override {
    if (equal_ignoring_case(component_, name)) {
      as_spelled_.add(name);
    } else if (!component_without_dot_.empty() &&
               equal_ignoring_case(component_without_dot_, name)) {
      without_dot_.add(name);
    }
  }

  // The entries that name the component: without the dot only when none is
  // spelled with it.
  [[nodiscard]] const Matches& found() const {
    return as_spelled_.count == 0 ? without_dot_ : as_spelled_;
  }

 private:
  std::string_view component_;
  std::string_view component_without_dot_;  // empty when no dot is to be dropped
  Matches as_spelled_;
  Matches without_dot_;
};

// Finds the entry of `directory` that `component` names; writes its real
// spelling to `entry`. A missing entry is file_not_found.
DosError match_entry(DirectoryLister& lister, const std::string& directory,
                     const std::string& component, bool last, std::string& entry) {
  ComponentMatcher matcher(component, last);
  // A listing that fails part way may lack the twin that makes a name ambiguous.
  if (const DosError error = lister.list(directory, matcher); error != 0) {
    return error;
  }
  const Matches& found = matcher.found();
  if (found.count == 0) {
    return dos_error::file_not_found;
  }
  if (found.count > 1) {
    return ambiguous_name;
  }
  entry = found.entry;
  return 0;
}

// Whether the last component of `name` is an extension alone, such as the
// ".EXE" that completing the name "SUB\" gives. On a host, ".exe" would be a
// hidden file of its own.
bool has_no_base_name(const std::string& name) {
  const std::size_t cut = name.find_last_of("\\/");
  const std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
  return last.size() > 1 && last.front() == '.' && last != "..";
}

}  // namespace

DosError find_dos_name(const std::string& name, const std::string& start, char separator,
                       DirectoryLister& lister, std::string& path) {
  if (has_no_base_name(name) || (name.empty() && start.empty())) {
    return dos_error::file_not_found;
  }
  const bool names_a_directory = !name.empty() && is_separator(name.back());
  std::string resolved = start;
  const std::vector<std::string> components = split_components(name);
  for (std::size_t i = 0; i < components.size(); ++i) {
    const std::string& component = components[i];
    std::string entry = component;
    if (component != "." && component != "..") {
      const bool last = i + 1 == components.size();
      const DosError error =
          match_entry(lister, resolved.empty() ? "." : resolved, component, last, entry);
      // Whatever a separator follows is a directory on the way.
      if (error == dos_error::file_not_found && (!last || names_a_directory)) {
        return dos_error::path_not_found;
      }
      if (error != 0) {
        return error;
      }
    }
    if (!resolved.empty() && resolved.back() != separator) {
      resolved.push_back(separator);
    }
    resolved.append(entry);
  }
  // A name that ends in a separator stands for a directory; the separator
  // stays, so that opening a file by such a name fails as it would on DOS.
  if (names_a_directory && resolved.back() != separator) {
    resolved.push_back(separator);
  }
  path = resolved;
  return 0;
}

}  // namespace platform::emulated
