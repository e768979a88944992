// DOS names on a host whose file system tells letter case apart: a name is
// found as DOS would find it, each component matched against a listing of
// its directory that the host supplies.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos_errors.h"

namespace platform::emulated {

// What a name that several directory entries match gives: the host refuses
// to pick one, since this tool can cut files.
inline constexpr DosError ambiguous_name = dos_error::access_denied;

// Takes the names of a directory's entries one at a time, as a listing
// delivers them, so that a listing needs no memory for the whole directory.
class EntrySink {
 public:
  EntrySink() = default;
  EntrySink(const EntrySink&) = delete;
  EntrySink& operator=(const EntrySink&) = delete;

  // `name` is valid only during the call.
  virtual void take(std::string_view name) = 0;

 protected:
  ~EntrySink() = default;
};

// A host's directories as the lookup sees them.
class DirectoryLister {
 public:
  DirectoryLister() = default;
  DirectoryLister(const DirectoryLister&) = delete;
  DirectoryLister& operator=(const DirectoryLister&) = delete;
  virtual ~DirectoryLister() = default;

  // Gives `sink` the name of each entry of `directory`, a host path ("." for
  // the current directory). Gives 0 once every entry is given, or the DOS
  // error number of the failure, even after some were: path_not_found when
  // `directory` is no directory.
  virtual DosError list(const std::string& directory, EntrySink& sink) = 0;
};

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
DosError find_dos_name(const std::string& name, const std::string& start, char separator,
                       DirectoryLister& lister, std::string& path);

}  // namespace platform::emulated
