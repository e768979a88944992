// The part of GoogleTest's interface that the host suite uses, for the DOS
// test programs, which cannot link GoogleTest (no exceptions, no streams, one
// 64 KiB segment). Tests register themselves; a failed check writes one line
// through report_line and counts; an ASSERT also leaves the test.
#pragma once
#pragma GCC system_header  // the checks compare as GoogleTest's templates do, without warnings

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace testing {

class Test {
 public:
  Test() = default;
  Test(const Test&) = delete;
  Test& operator=(const Test&) = delete;
  virtual ~Test() = default;
  virtual void TestBody() = 0;
};

namespace internal {
// The parameter of the test being made and run.
extern const void* current_parameter;
}  // namespace internal

template <typename T>
class TestWithParam : public Test {
 public:
  using ParamType = T;
  [[nodiscard]] const T& GetParam() const {
    return *static_cast<const T*>(internal::current_parameter);
  }
};

template <typename T>
struct TestParamInfo {
  T param;
  std::size_t index;
};

}  // namespace testing

namespace gtest_subset {

using TestFactory = ::testing::Test* (*)();

// One registered test: "Suite.Name", and what makes it.
struct RegisteredTest {
  const char* name;
  TestFactory make;
  RegisteredTest* next;
};

// Adds a test to the list that first_test starts, in the order of registration.
struct Registration {
  Registration(const char* name, TestFactory make);
  RegisteredTest entry;
};
RegisteredTest* first_test();

// Where failure lines go; set by the runner.
extern void (*report_line)(std::string_view line);
// Failed checks since the runner last cleared it.
extern unsigned failed_checks;

// A failed check: collects what is streamed into it and writes it as one line.
class Failure {
 public:
  Failure(const char* file, int line, const char* check);
  Failure(const Failure&) = delete;
  Failure& operator=(const Failure&) = delete;
  ~Failure();

  Failure& operator<<(const char* text) {
    text_.append(text);
    return *this;
  }
  Failure& operator<<(const std::string& text) {
    text_.append(text);
    return *this;
  }
  template <typename T>
  Failure& operator<<(const T& value) {
    if constexpr (std::is_integral_v<T>) {
      append_number(static_cast<long long>(value));
    }
    return *this;  // values without a text form add nothing
  }

 private:
  void append_number(long long value);
  std::string text_;
};

// Ends a test at a failed ASSERT: `return Fatal() = Failure(...) << ...;`.
struct Fatal {
  void operator=(const Failure& /*failure*/) const {}
};

// The outcome of a comparison, with both values where they are numbers.
struct Comparison {
  bool passed;
  std::string values;
};

template <typename T>
void append_value(std::string& text, const T& value) {
  if constexpr (std::is_integral_v<T>) {
    const auto number = static_cast<std::int32_t>(value);
    text.append(number < 0 ? "-" : "");
    text.append(std::to_string(number < 0 ? 0u - static_cast<std::uint32_t>(number)
                                          : static_cast<std::uint32_t>(number)));
  } else {
    text.append("?");
  }
}

template <typename A, typename B>
Comparison compared(bool passed, const A& a, const B& b) {
  Comparison comparison{passed, {}};
  if (!passed) {
    comparison.values.append("(");
    append_value(comparison.values, a);
    comparison.values.append(" and ");
    append_value(comparison.values, b);
    comparison.values.append(") ");
  }
  return comparison;
}

template <typename A, typename B>
Comparison equal(const A& a, const B& b) {
  return compared(a == b, a, b);
}
template <typename A, typename B>
Comparison not_equal(const A& a, const B& b) {
  return compared(!(a == b), a, b);
}
template <typename A, typename B>
Comparison less(const A& a, const B& b) {
  return compared(a < b, a, b);
}
template <typename A, typename B>
Comparison not_less(const A& a, const B& b) {
  return compared(!(a < b), a, b);
}

}  // namespace gtest_subset

#define GTEST_SUBSET_CHECK_(condition, text, on_failure) \
  switch (0)                                             \
  case 0:                                                \
  default:                                               \
    if (condition) {                                     \
    } else                                               \
      on_failure ::gtest_subset::Failure(__FILE__, __LINE__, text)

#define GTEST_SUBSET_COMPARE_(comparison, text, on_failure)                      \
  switch (0)                                                                     \
  case 0:                                                                        \
  default:                                                                       \
    if (const ::gtest_subset::Comparison result_ = comparison; result_.passed) { \
    } else                                                                       \
      on_failure ::gtest_subset::Failure(__FILE__, __LINE__, text) << result_.values

#define GTEST_SUBSET_FATAL_ return ::gtest_subset::Fatal() =

#define EXPECT_TRUE(c) GTEST_SUBSET_CHECK_(static_cast<bool>(c), #c, )
#define EXPECT_FALSE(c) GTEST_SUBSET_CHECK_(!static_cast<bool>(c), "!(" #c ")", )
#define EXPECT_EQ(a, b) GTEST_SUBSET_COMPARE_(::gtest_subset::equal(a, b), #a " == " #b, )
#define EXPECT_NE(a, b) GTEST_SUBSET_COMPARE_(::gtest_subset::not_equal(a, b), #a " != " #b, )
#define EXPECT_LT(a, b) GTEST_SUBSET_COMPARE_(::gtest_subset::less(a, b), #a " < " #b, )
#define EXPECT_GE(a, b) GTEST_SUBSET_COMPARE_(::gtest_subset::not_less(a, b), #a " >= " #b, )
#define ASSERT_TRUE(c) GTEST_SUBSET_CHECK_(static_cast<bool>(c), #c, GTEST_SUBSET_FATAL_)
#define ASSERT_EQ(a, b) \
  GTEST_SUBSET_COMPARE_(::gtest_subset::equal(a, b), #a " == " #b, GTEST_SUBSET_FATAL_)

#define GTEST_SUBSET_TEST_(suite, name, base)                                            \
  class suite##_##name##_Test : public base {                                            \
   public:                                                                               \
    void TestBody() override;                                                            \
  };                                                                                     \
  const ::gtest_subset::Registration suite##_##name##_registration(                      \
      #suite "." #name, []() -> ::testing::Test* { return new suite##_##name##_Test; }); \
  void suite##_##name##_Test::TestBody()

#define TEST_P(suite, name) GTEST_SUBSET_TEST_(suite, name, suite)
#define TEST(suite, name) GTEST_SUBSET_TEST_(suite, name, ::testing::Test)
