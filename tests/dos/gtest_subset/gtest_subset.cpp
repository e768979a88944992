// The registry and the failure lines of the GoogleTest subset.
#include <gtest/gtest.h>

namespace testing::internal {
const void* current_parameter = nullptr;
}  // namespace testing::internal

namespace gtest_subset {
namespace {

RegisteredTest* first = nullptr;
RegisteredTest* last = nullptr;

}  // namespace

void (*report_line)(std::string_view line) = nullptr;
unsigned failed_checks = 0;

Registration::Registration(const char* name, TestFactory make) : entry{name, make, nullptr} {
  if (last == nullptr) {
    first = &entry;
  } else {
    last->next = &entry;
  }
  last = &entry;
}

RegisteredTest* first_test() { return first; }

Failure::Failure(const char* file, int line, const char* check) {
  text_.append("   failed: ");
  text_.append(file);
  text_.push_back(':');
  append_number(line);
  text_.append(": ");
  text_.append(check);
  text_.append(": ");
}

Failure::~Failure() {
  ++failed_checks;
  text_.append("\r\n");
  report_line(text_);
}

void Failure::append_number(long long value) { append_value(text_, value); }

}  // namespace gtest_subset
