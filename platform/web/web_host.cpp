// The web host: DOS file services over the chosen file, read through the
// page, and the console and the keyboard through the page.
#include "platform/web/web_host.h"

#include <span>
#include <string_view>
#include <utility>

#include "platform/emulated/dos_name_lookup.h"

namespace platform::web {
namespace {

// The page's one directory, the current one, holding the chosen file alone.
class PageDirectory final : public emulated::DirectoryLister {
 public:
  explicit PageDirectory(std::string_view chosen) : chosen_(chosen) {}

  DosError list(const std::string& directory, emulated::EntrySink& sink) override {
    if (directory != ".") {
      return dos_error::path_not_found;
    }
    sink.take(chosen_);
    return 0;
  }

 private:
  std::string_view chosen_;
};

// The command tail for the chosen file `name`: with a dot added when it holds
// none, so that the run adds no ".EXE" to it.
std::string tail_for(const std::string& name) {
  std::string tail = name;
  if (tail.find('.') == std::string::npos) {
    tail.push_back('.');
  }
  tail.push_back('\r');
  return tail;
}

}  // namespace

WebHost::WebHost(WebPage& page, std::string name, std::uint64_t length)
    : HandleHost(tail_for(name)), page_(page), name_(std::move(name)), file_(page, length) {}

// The name is looked up as the POSIX host looks it up, in a directory that
// holds the chosen file alone, so that a name gives the native tool's result:
// `\` ends a directory's name, and the page has no directory but its own.
DosError WebHost::find_chosen_file(const char* name) const {
  const std::string_view dos_name = name;
  const bool from_root = !dos_name.empty() && (dos_name.front() == '\\' || dos_name.front() == '/');
  PageDirectory directory(name_);
  std::string path;
  if (const DosError error =
          emulated::find_dos_name(name, from_root ? "/" : "", '/', directory, path);
      error != 0) {
    return error;
  }
  // The path is the chosen file's name, after a "./" for each "." in the
  // name; what else it can be ("." itself, a name that ends in a separator)
  // is no file.
  std::string_view found = path;
  while (found.starts_with("./")) {
    found.remove_prefix(2);
  }
  const bool a_file = found == name_ && found != "." && found != "..";
  return a_file ? DosError{0} : dos_error::file_not_found;
}

// The page has no place to put a new file.
DosError WebHost::create_file(const char* /*name*/, std::uint16_t /*attribute*/, OpenFile& /*file*/,
                              std::optional<emulated::FileStamp>& /*stamp*/) {
  return dos_error::access_denied;
}

// The file's first slice is read at the open: a file the browser will not
// read cannot be opened, as a file without read permission cannot.
DosError WebHost::open_file(const char* name, std::uint8_t /*mode*/, std::uint16_t /*slot*/,
                            OpenFile& file, std::optional<emulated::FileStamp>& stamp) {
  if (const DosError error = find_chosen_file(name); error != 0) {
    return error;
  }
  if (!file_.readable()) {
    return dos_error::access_denied;
  }
  stamp = stamp_of_open_file(file);
  return 0;
}

DosError WebHost::read_data(OpenFile& file, std::uint8_t* area, std::uint16_t count,
                            std::uint16_t& moved) {
  const std::optional<std::size_t> read = file_.read(file.pointer, std::span(area, count));
  if (!read) {
    return dos_error::read_fault;
  }
  file.pointer += *read;
  moved = static_cast<std::uint16_t>(*read);
  return 0;
}

DosError WebHost::write_data(OpenFile& /*file*/, const std::uint8_t* /*area*/,
                             std::uint16_t /*count*/, std::uint16_t& /*moved*/) {
  return dos_error::access_denied;
}

DosError WebHost::cut_here(OpenFile& file) {
  if (file.pointer > file_.length()) {
    return dos_error::access_denied;
  }
  if (file.pointer < file_.length()) {
    if (!page_.cut_chosen_file(file.pointer)) {
      return dos_error::write_fault;
    }
    file_.cut(file.pointer);
    ++cuts_made_;
  }
  return 0;
}

// Places are those of the file, however large, as on a POSIX host: the
// handle table shows those of 2 GiB or more as the largest DOS place.
DosError WebHost::seek(OpenFile& file, SeekOrigin origin, std::int32_t offset,
                       std::int64_t& position) {
  std::uint64_t base = 0;
  if (origin == SeekOrigin::current) {
    base = file.pointer;
  } else if (origin == SeekOrigin::end) {
    base = file_.length();
  }
  const std::int64_t target = static_cast<std::int64_t>(base) + offset;
  if (target < 0) {
    return dos_error::seek_error;
  }
  file.pointer = static_cast<std::uint64_t>(target);
  position = target;
  return 0;
}

// Nothing but this host changes the file while a run has it (the page
// refuses a cut of a file that changed), so its length and the count of
// cuts tell all there is.
std::optional<emulated::FileStamp> WebHost::stamp_of_open_file(const OpenFile& /*file*/) {
  return emulated::FileStamp{.index = 1,
                             .length = static_cast<std::int64_t>(file_.length()),
                             .modified = static_cast<std::int64_t>(cuts_made_)};
}

std::optional<emulated::FileStamp> WebHost::stamp_of_name(const OpenFile& file) {
  return stamp_of_open_file(file);
}

// A key comes from the page, or none when the page says none can come.
std::optional<BiosKey> WebHost::read_key() {
  if (!keys_.has_key()) {
    const std::optional<BiosKey> key = page_.wait_for_key();
    if (!key) {
      return std::nullopt;
    }
    keys_.add_key(*key);
  }
  return keys_.take_key();
}

// A key the page has is taken into the keyboard buffer, where the next
// read_key finds it.
KeyStatus WebHost::key_status() {
  if (!keys_.has_key() && page_.key_waiting()) {
    if (const std::optional<BiosKey> key = page_.wait_for_key()) {
      keys_.add_key(*key);
    }
  }
  return keys_.status();
}

// The page reports no mouse presses: its buttons stand for keys.
std::uint16_t WebHost::mouse_presses(std::uint16_t button) { return keys_.take_presses(button); }

void WebHost::console_write(std::string_view bytes) { page_.write(bytes); }

void WebHost::end_program() { throw ProgramEnded{}; }

}  // namespace platform::web
