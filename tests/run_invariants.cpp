// The rules that every run of the tool keeps.
#include "tests/run_invariants.h"

#include <algorithm>
#include <optional>

#include "tests/console_lines.h"
#include "tests/mz_fixture.h"

namespace {

// Rows of the outcome table, in the order a run reaches them.
enum Row : int {
  open_failed = 4,
  too_small = 5,
  bad_signature = 6,
  packed = 7,
  windows = 8,
  truncated = 9,
  size_ok = 10,
  checksum = 11,
  question = 12,
};

struct Line {
  int row;
  bool ends_run;
};

bool is_truncation_line(const std::string& line) {
  const std::string front = "   Invalid executable (truncated by ";
  const std::string back = " bytes)\r\n";
  if (line.size() <= front.size() + back.size() || line.compare(0, front.size(), front) != 0 ||
      line.compare(line.size() - back.size(), back.size(), back) != 0) {
    return false;
  }
  const std::string digits = line.substr(front.size(), line.size() - front.size() - back.size());
  return digits.front() != '0' &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<Line> classify(const std::string& line) {
  struct Known {
    const std::string& text;
    Line line;
  };
  const Known known[] = {
      {lines::cannot_open, {open_failed, true}},
      {lines::too_small, {too_small, true}},
      {lines::bad_signature, {bad_signature, true}},
      {lines::packed, {packed, false}},
      {lines::windows, {windows, true}},
      {lines::size_ok, {size_ok, false}},
      {lines::checksum_ok, {checksum, false}},
      {lines::bad_checksum, {checksum, false}},
  };
  for (const Known& k : known) {
    if (line == k.text) {
      return k.line;
    }
  }
  if (is_truncation_line(line)) {
    return Line{truncated, true};
  }
  return std::nullopt;
}

std::string check_console(const std::string& console, const std::string& name, bool& cut_taken,
                          bool& packed_seen) {
  const std::string echo = lines::echo(name);
  if (console.compare(0, echo.size(), echo) != 0) {
    return "the console does not begin with the banner and the echo";
  }
  std::size_t at = echo.size();
  int last_row = 3;
  bool ended = false;
  while (at < console.size()) {
    if (ended) {
      return "a line after the run ended: " + console.substr(at);
    }
    if (console.compare(at, lines::question.size(), lines::question) == 0) {
      const std::string answer = console.substr(at + lines::question.size(), 3);
      if (answer != "Y\r\n" && answer != "N\r\n" && answer != " \r\n") {
        return "the question is not followed by Y, N or a blank and CR LF";
      }
      if (last_row >= question || packed_seen) {
        return "the question out of order, or after a packer line";
      }
      at += lines::question.size() + 3;
      cut_taken = answer == "Y\r\n";
      if (cut_taken && console.compare(at, std::string::npos, lines::cannot_cut) == 0) {
        cut_taken = false;
        at = console.size();
      }
      last_row = question;
      ended = true;
      continue;
    }
    const std::size_t end = console.find("\r\n", at);
    if (end == std::string::npos) {
      return "a line without CR LF: " + console.substr(at);
    }
    const std::string line = console.substr(at, end + 2 - at);
    at = end + 2;
    if (line == lines::cannot_read) {
      if (last_row >= question || last_row == open_failed) {
        return "a read failure where no read is made";
      }
      ended = true;
      continue;
    }
    const std::optional<Line> found = classify(line);
    if (!found) {
      return "a line of no row: " + line;
    }
    if (found->row <= last_row) {
      return "a line out of the table's order: " + line;
    }
    if (packed_seen && (found->row == windows || found->row == checksum)) {
      return "a Windows or checksum line after the packer line";
    }
    packed_seen = packed_seen || found->row == packed;
    last_row = found->row;
    ended = found->ends_run;
  }
  return "";
}

}  // namespace

std::string check_run(const std::vector<std::uint8_t>& original, const fake::FakeDos& dos,
                      const std::string& name) {
  if (name.empty()) {
    if (dos.console() != lines::banner + lines::usage) {
      return "no name, and the console is not the banner and the usage text";
    }
    if (dos.count(fake::Service::open) != 0 || !dos.ended()) {
      return "no name, and a file was opened or the program did not end";
    }
    return "";
  }
  bool cut_taken = false;
  bool packed_seen = false;
  if (std::string breach = check_console(dos.console(), name, cut_taken, packed_seen);
      !breach.empty()) {
    return breach;
  }
  if (!dos.ended() || dos.calls().empty() ||
      dos.calls().back().service != fake::Service::end_program) {
    return "the run did not end through the end of the program";
  }
  if (dos.open_handle_count() != 0) {
    return "a file was left open";
  }
  const bool has_header = original.size() >= 6;
  const DeclaredPages header = has_header ? declared_pages(original) : DeclaredPages{0, 0, 0};
  const bool asked = dos.console().find(lines::question) != std::string::npos;
  if (asked && (header.whole_pages < 0 || header.last_page_bytes < 0)) {
    return "the question, though the checksum covered bytes past the declared length";
  }
  std::vector<std::uint8_t> expected = original;
  if (cut_taken) {
    if (!has_header || header.length < 0 ||
        static_cast<std::size_t>(header.length) >= original.size()) {
      return "a cut of a file that is not longer than a declared length of 0 or more";
    }
    expected.resize(static_cast<std::size_t>(header.length));
  }
  if (!dos.has_file(name) || dos.file_bytes(name) != expected) {
    return cut_taken ? "the cut file is not the first bytes up to the declared length"
                     : "the file changed";
  }
  std::size_t reads = 0;
  for (const fake::Call& call : dos.calls()) {
    if (call.service == fake::Service::read) {
      ++reads;
      if (call.amount > largest_read) {
        return "a read larger than the transfer buffer";
      }
    }
  }
  // Six reads of header fields, the whole pages, and the last part; and the
  // read that failed, where one ended the run (with the file's length not
  // known, the header read is tried even on a file too short to hold one).
  const bool ended_by_a_failed_read =
      dos.console().size() >= lines::cannot_read.size() &&
      dos.console().compare(dos.console().size() - lines::cannot_read.size(),
                            lines::cannot_read.size(), lines::cannot_read) == 0;
  const std::size_t allowed =
      (has_header ? 6 + static_cast<std::size_t>(std::max<int>(header.whole_pages, 0)) + 1 : 0) +
      (ended_by_a_failed_read ? 1 : 0);
  if (reads > allowed) {
    return "more reads than the page counts allow";
  }
  return "";
}
