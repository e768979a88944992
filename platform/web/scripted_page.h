// A page for the web host's tests: scripted keys, and a chosen file whose
// first bytes are given and whose rest, up to any length, reads as zeros, so
// that a file of gigabytes costs the test no memory. Every read of the file
// is logged, a read can be made to fail, and the cut can be refused.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/web/web_host.h"

class ScriptedPage final : public platform::web::WebPage {
 public:
  struct Read {
    std::uint64_t offset;
    std::size_t size;
    bool operator==(const Read&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Read& read) {
      return out << "{" << read.offset << ", " << read.size << "}";
    }
  };

  explicit ScriptedPage(std::vector<std::uint8_t> head = {},
                        std::deque<platform::BiosKey> keys = {})
      : length(head.size()), head_(std::move(head)), keys_(std::move(keys)) {}

  void write(std::string_view bytes) override { console.append(bytes); }
  std::optional<platform::BiosKey> wait_for_key() override {
    if (keys_.empty() && no_keyboard) {
      return std::nullopt;
    }
    if (keys_.empty()) {
      ADD_FAILURE() << "the run waited for a key the script does not hold";
      throw platform::web::ProgramEnded{};
    }
    const platform::BiosKey key = keys_.front();
    keys_.pop_front();
    return key;
  }
  bool key_waiting() override { return !keys_.empty(); }
  std::optional<std::size_t> read_chosen_file(std::uint64_t offset,
                                              std::span<std::uint8_t> area) override {
    reads.push_back({offset, area.size()});
    if (fails && fails(offset, area.size())) {
      return std::nullopt;
    }
    const std::uint64_t end = std::min<std::uint64_t>(length, offset + area.size());
    const std::size_t count = offset < end ? static_cast<std::size_t>(end - offset) : 0;
    std::fill_n(area.begin(), count, std::uint8_t{0});
    if (offset < head_.size()) {
      std::memcpy(area.data(), head_.data() + offset,
                  std::min<std::size_t>(count, head_.size() - static_cast<std::size_t>(offset)));
    }
    return count;
  }
  bool cut_chosen_file(std::uint64_t cut_length) override {
    cuts.push_back(cut_length);
    if (cut_succeeds) {
      length = cut_length;
      head_.resize(std::min<std::size_t>(head_.size(), cut_length));
    }
    return cut_succeeds;
  }

  // The file's bytes as they stand. REQUIRES: it is no longer than its head.
  [[nodiscard]] std::vector<std::uint8_t> file() const {
    EXPECT_LE(length, head_.size());
    return head_;
  }

  std::uint64_t length;  // the file's length: its head, then zeros
  std::string console;
  std::vector<Read> reads;
  std::vector<std::uint64_t> cuts;
  bool cut_succeeds = true;
  // Whether the page says no key can come once the scripted keys are gone.
  bool no_keyboard = false;
  // Whether a read of the file at an offset, of a size, fails.
  std::function<bool(std::uint64_t, std::size_t)> fails;

 private:
  std::vector<std::uint8_t> head_;
  std::deque<platform::BiosKey> keys_;
};
