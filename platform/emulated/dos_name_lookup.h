// DOS names on a host whose file system tells letter case apart: a name is
// found as DOS would find it, each component matched against a listing of
// its directory that the host supplies. Names are strings of the host's own
// characters (`Char`: char, or wchar_t for UTF-16 on Windows), so that a
// host converts a name once, where it enters, and never back and forth.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/dos_errors.h"

namespace platform::emulated {

// What a name that several directory entries match gives: the host refuses
// to pick one, since this tool can cut files.
inline constexpr DosError ambiguous_name = dos_error::access_denied;

// Takes the names of a directory's entries one at a time, as a listing
// delivers them, so that a listing needs no memory for the whole directory.
template <typename Char>
class BasicEntrySink {
 public:
  BasicEntrySink() = default;
  BasicEntrySink(const BasicEntrySink&) = delete;
  BasicEntrySink& operator=(const BasicEntrySink&) = delete;

  // `name` is valid only during the call.
  virtual void take(std::basic_string_view<Char> name) = 0;

 protected:
  ~BasicEntrySink() = default;
};
using EntrySink = BasicEntrySink<char>;

// A host's directories as the lookup sees them.
template <typename Char>
class BasicDirectoryLister {
 public:
  BasicDirectoryLister() = default;
  BasicDirectoryLister(const BasicDirectoryLister&) = delete;
  BasicDirectoryLister& operator=(const BasicDirectoryLister&) = delete;
  virtual ~BasicDirectoryLister() = default;

  // Gives `sink` the name of each entry of `directory`, a host path ("." for
  // the current directory). Gives 0 once every entry is given, or the DOS
  // error number of the failure, even after some were: path_not_found when
  // `directory` is no directory.
  virtual DosError list(const std::basic_string<Char>& directory, BasicEntrySink<Char>& sink) = 0;
};
using DirectoryLister = BasicDirectoryLister<char>;

namespace detail {

template <typename Char>
using String = std::basic_string<Char>;
template <typename Char>
using View = std::basic_string_view<Char>;

template <typename Char>
bool is_separator(Char c) {
  return c == Char{'\\'} || c == Char{'/'};
}

template <typename Char>
Char ascii_upper(Char c) {
  return c >= Char{'a'} && c <= Char{'z'} ? static_cast<Char>(c - 32) : c;
}

template <typename Char>
bool equal_ignoring_case(View<Char> a, View<Char> b) {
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

// Whether `component` is "." (dots 1) or ".." (dots 2).
template <typename Char>
bool is_dots(View<Char> component, std::size_t dots) {
  return component.size() == dots && component.find_first_not_of(Char{'.'}) == View<Char>::npos;
}

template <typename Char>
std::vector<String<Char>> split_components(View<Char> name) {
  std::vector<String<Char>> components;
  String<Char> current;
  for (const Char c : name) {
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

template <typename Char>
bool ends_in_one_dot(View<Char> component) {
  const std::size_t n = component.size();
  return n >= 2 && component[n - 1] == Char{'.'} && component[n - 2] != Char{'.'};
}

// The entries that one spelling matches: how many, and the last one's name.
template <typename Char>
struct Matches {
  std::size_t count = 0;
  String<Char> entry;

  void add(View<Char> name) {
    ++count;
    entry = name;
  }
};

// Matches a component against a directory's entries as the listing gives
// them, in one pass: the entries spelled as the component, and, for a last
// component ending in one dot, those spelled as it without the dot.
template <typename Char>
class ComponentMatcher final : public BasicEntrySink<Char> {
 public:
  ComponentMatcher(View<Char> component, bool last)
      : component_(component),
        component_without_dot_(last && ends_in_one_dot(component)
                                   ? component.substr(0, component.size() - 1)
                                   : View<Char>{}) {}

  void take(View<Char> name) override {
    if (equal_ignoring_case(component_, name)) {
      as_spelled_.add(name);
    } else if (!component_without_dot_.empty() &&
               equal_ignoring_case(component_without_dot_, name)) {
      without_dot_.add(name);
    }
  }

  // The entries that name the component: without the dot only when none is
  // spelled with it.
  [[nodiscard]] const Matches<Char>& found() const {
    return as_spelled_.count == 0 ? without_dot_ : as_spelled_;
  }

 private:
  View<Char> component_;
  View<Char> component_without_dot_;  // empty when no dot is to be dropped
  Matches<Char> as_spelled_;
  Matches<Char> without_dot_;
};

// Finds the entry of `directory` that `component` names; writes its real
// spelling to `entry`. A missing entry is file_not_found.
template <typename Char>
DosError match_entry(BasicDirectoryLister<Char>& lister, const String<Char>& directory,
                     const String<Char>& component, bool last, String<Char>& entry) {
  ComponentMatcher<Char> matcher(component, last);
  // A listing that fails part way may lack the twin that makes a name ambiguous.
  if (const DosError error = lister.list(directory, matcher); error != 0) {
    return error;
  }
  const Matches<Char>& found = matcher.found();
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
template <typename Char>
bool has_no_base_name(View<Char> name) {
  std::size_t start = name.size();
  while (start > 0 && !is_separator(name[start - 1])) {
    --start;
  }
  const View<Char> last = name.substr(start);
  return last.size() > 1 && last.front() == Char{'.'} && !is_dots(last, 2);
}

}  // namespace detail

// Finds the host path of `name`, whose components `\` and `/` both separate,
// below `start`: a root the host split off the name (ending in the host's
// separator), or empty for the current directory. Each component other than
// "." and ".." is matched against its directory without regard to the case
// of ASCII letters; two entries that match make the name ambiguous, even
// when one is spelled exactly as the name, since its letters were
// upper-cased and the one meant cannot be known. A last component ending in
// one dot has an empty extension, as on DOS: it finds the entry without the
// dot when none is spelled with it. A name whose last component is an
// extension alone (".EXE") names nothing: DOS has no file without a base
// name. A separator at the end is kept, so that the path stands for a
// directory. Components are joined with `separator`.
//
// Writes `path` on success; gives file_not_found when the last component is
// missing, path_not_found when a directory before it is, ambiguous_name, or
// the lister's error.
template <typename Char>
DosError find_dos_name(std::type_identity_t<std::basic_string_view<Char>> name,
                       std::type_identity_t<std::basic_string_view<Char>> start, Char separator,
                       BasicDirectoryLister<Char>& lister, std::basic_string<Char>& path) {
  using detail::String;
  using detail::View;
  if (detail::has_no_base_name(name) || (name.empty() && start.empty())) {
    return dos_error::file_not_found;
  }
  const bool names_a_directory = !name.empty() && detail::is_separator(name.back());
  String<Char> resolved(start);
  const std::vector<String<Char>> components = detail::split_components(name);
  for (std::size_t i = 0; i < components.size(); ++i) {
    const String<Char>& component = components[i];
    String<Char> entry = component;
    if (!detail::is_dots<Char>(component, 1) && !detail::is_dots<Char>(component, 2)) {
      const bool last = i + 1 == components.size();
      const String<Char> here = resolved.empty() ? String<Char>(1, Char{'.'}) : resolved;
      const DosError error = detail::match_entry(lister, here, component, last, entry);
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
