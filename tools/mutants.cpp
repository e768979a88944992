// Lists and applies the mutants of a C++ source file for tools/mutation_run.sh:
// small compiled changes to product code that a good test suite notices.
//
//   mutants list FILE...   one line per mutant: FILE, its number in the file,
//                          LINE:COLUMN and what it changes, tab-separated
//   mutants apply FILE N   writes FILE with mutant N applied to standard output
//
// The changes, made only in code (never in comments, strings, characters or
// preprocessor lines):
// - a binary operator written with a blank on each side, as clang-format
//   writes every binary operator here (so template brackets, unary operators
//   and declarators are left alone): < and <=, > and >=, == and != traded;
//   && and ||, + and -, * and /, & and |, << and >>, += and -=, |= and &=
//   traded; % becomes /;
// - a unary ! or - dropped, ++ and -- traded;
// - an integer literal made one larger and, when above 0, one smaller, in its
//   own base and with its own suffix (0666 becomes 0667 and 0665);
// - true and false traded;
// - a statement that stands alone on one line, after another statement, a
//   brace or a label, removed (declarations are kept, special members
//   declared = delete or = default among them: removing one only makes code
//   that does not compile, or the same code).
// Mutants that do not compile are the runner's to count, not this tool's to
// foresee.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum class Kind : std::uint8_t { identifier, number, punctuator };

struct Token {
  Kind kind;
  std::size_t offset;
  std::string text;
};

struct Mutant {
  std::size_t offset;
  std::size_t length;  // of the text replaced
  std::string replacement;
  std::string what;
};

// The tokens of the code in `source`; comments, literals of strings and
// characters, and preprocessor lines are passed over.
class Lexer {
 public:
  explicit Lexer(const std::string& source) : text_(source) {}

  std::vector<Token> tokens() {
    std::vector<Token> found;
    bool line_start = true;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '\n') {
        line_start = true;
        ++at_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++at_;
      } else if (line_start && c == '#') {
        skip_preprocessor_line();
      } else if (starts_with("//")) {
        skip_to_line_end();
      } else if (starts_with("/*")) {
        skip_past("*/");
      } else if (starts_with("R\"")) {
        skip_raw_string();
        line_start = false;
      } else if (c == '"' || c == '\'') {
        skip_quoted(c);
        line_start = false;
      } else {
        found.push_back(next_token());
        line_start = false;
      }
    }
    return found;
  }

 private:
  static bool is_identifier_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }

  [[nodiscard]] bool starts_with(std::string_view prefix) const {
    return text_.compare(at_, prefix.size(), prefix) == 0;
  }

  void skip_to_line_end() {
    while (at_ < text_.size() && text_[at_] != '\n') {
      ++at_;
    }
  }

  void skip_preprocessor_line() {
    while (at_ < text_.size() && text_[at_] != '\n') {
      at_ += text_[at_] == '\\' ? 2 : 1;  // a backslash continues the line
    }
  }

  void skip_past(std::string_view end) {
    const std::size_t found = text_.find(end, at_ + end.size());
    at_ = found == std::string::npos ? text_.size() : found + end.size();
  }

  void skip_raw_string() {
    // R"delimiter( ... )delimiter"
    const std::size_t open = text_.find('(', at_);
    std::string closing = ")";
    if (open != std::string::npos) {
      closing.append(text_, at_ + 2, open - at_ - 2);
    }
    closing.push_back('"');
    skip_past(closing);
  }

  void skip_quoted(char quote) {
    ++at_;
    while (at_ < text_.size() && text_[at_] != quote && text_[at_] != '\n') {
      at_ += text_[at_] == '\\' ? 2 : 1;
    }
    ++at_;
  }

  Token next_token() {
    const std::size_t start = at_;
    const char c = text_[at_];
    if (c >= '0' && c <= '9') {
      // A number with its digit separators, base prefix and suffix.
      while (at_ < text_.size() &&
             (is_identifier_char(text_[at_]) || text_[at_] == '\'' || text_[at_] == '.')) {
        ++at_;
      }
      return {Kind::number, start, text_.substr(start, at_ - start)};
    }
    if (is_identifier_char(c)) {
      while (at_ < text_.size() && is_identifier_char(text_[at_])) {
        ++at_;
      }
      return {Kind::identifier, start, text_.substr(start, at_ - start)};
    }
    static const char* const punctuators[] = {
        ">>=", "<<=", "<=>", "->*", "...", "::", "->", "++", "--", "<<", ">>", "<=", ">=",
        "==",  "!=",  "&&",  "||",  "+=",  "-=", "*=", "/=", "%=", "&=", "|=", "^=", ".*"};
    for (const char* punctuator : punctuators) {
      if (starts_with(punctuator)) {
        at_ += std::string_view(punctuator).size();
        return {Kind::punctuator, start, punctuator};
      }
    }
    ++at_;
    return {Kind::punctuator, start, std::string(1, c)};
  }

  const std::string& text_;
  std::size_t at_ = 0;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A binary operator as clang-format writes it: a blank on each side.
bool spaced(const std::string& source, const Token& token) {
  const std::size_t end = token.offset + token.text.size();
  return token.offset > 0 && is_blank(source[token.offset - 1]) && end < source.size() &&
         is_blank(source[end]);
}

const char* binary_replacement(const std::string& op) {
  static const char* const pairs[][2] = {
      {"<", "<="},  {"<=", "<"},  {">", ">="}, {">=", ">"},  {"==", "!="}, {"!=", "=="},
      {"&&", "||"}, {"||", "&&"}, {"+", "-"},  {"-", "+"},   {"*", "/"},   {"/", "*"},
      {"%", "/"},   {"&", "|"},   {"|", "&"},  {"<<", ">>"}, {">>", "<<"}, {"+=", "-="},
      {"-=", "+="}, {"|=", "&="}, {"&=", "|="}};
  for (const auto& pair : pairs) {
    if (op == pair[0]) {
      return pair[1];
    }
  }
  return nullptr;
}

// An integer literal's value, base and spelling; false for anything else.
struct IntegerLiteral {
  std::uint64_t value = 0;
  int base = 10;
  bool upper_digits = true;
  std::string suffix;
};

bool parse_integer(const std::string& text, IntegerLiteral& literal) {
  std::string digits;
  for (const char c : text) {
    if (c != '\'') {
      digits.push_back(c);
    }
  }
  std::size_t at = 0;
  if (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    literal.base = 16;
    at = 2;
  } else if (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'b' || digits[1] == 'B')) {
    literal.base = 2;
    at = 2;
  } else if (digits.size() > 1 && digits[0] == '0') {
    literal.base = 8;
    at = 1;
  }
  const std::size_t first_digit = at;
  for (; at < digits.size(); ++at) {
    const char c = digits[at];
    int digit = -1;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (literal.base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
      literal.upper_digits = false;
    } else if (literal.base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    }
    if (digit < 0 || digit >= literal.base) {
      break;
    }
    literal.value = literal.value * static_cast<std::uint64_t>(literal.base) +
                    static_cast<std::uint64_t>(digit);
  }
  literal.suffix = digits.substr(at);
  if (at == first_digit && literal.base != 8) {
    return false;
  }
  for (const char c : literal.suffix) {
    if (std::string_view("uUlLzZ").find(c) == std::string_view::npos) {
      return false;  // a floating literal, or a user-defined suffix
    }
  }
  return true;
}

std::string spell(const IntegerLiteral& literal, std::uint64_t value) {
  std::string digits;
  const char* const set = literal.upper_digits ? "0123456789ABCDEF" : "0123456789abcdef";
  const auto base = static_cast<std::uint64_t>(literal.base);
  do {
    digits.insert(digits.begin(), set[value % base]);
    value /= base;
  } while (value != 0);
  const char* const prefix = literal.base == 16  ? "0x"
                             : literal.base == 2 ? "0b"
                             : literal.base == 8 ? "0"
                                                 : "";
  return prefix + digits + literal.suffix;
}

bool is_declaration_keyword(const std::string& word) {
  static const std::set<std::string> keywords = {
      "auto",      "bool",     "char",     "class",     "const",    "constexpr",
      "double",    "enum",     "explicit", "extern",    "float",    "friend",
      "inline",    "int",      "long",     "namespace", "operator", "private",
      "protected", "public",   "short",    "signed",    "static",   "static_assert",
      "struct",    "template", "typedef",  "typename",  "union",    "unsigned",
      "using",     "virtual",  "void",     "case",      "default",  "for",
      "while",     "if",       "switch",   "do",        "else"};
  return keywords.contains(word);
}

// Whether tokens [first, last) declare something: a type name, qualified and
// perhaps with template arguments, pointer or reference marks, then a name.
bool is_declaration(const std::vector<Token>& tokens, std::size_t first, std::size_t last) {
  const Token& lead = tokens[first];
  if (lead.kind != Kind::identifier) {
    return lead.text == "[";  // an attribute
  }
  if (lead.text == "return" || lead.text == "break" || lead.text == "continue" ||
      lead.text == "goto") {
    return false;
  }
  if (is_declaration_keyword(lead.text) || (first + 1 < last && tokens[first + 1].text == ":")) {
    return true;  // declarations, statements that hold others, and labels
  }
  std::size_t at = first + 1;
  while (at + 1 < last && tokens[at].text == "::" && tokens[at + 1].kind == Kind::identifier) {
    at += 2;
  }
  if (at < last && tokens[at].text == "<") {
    int depth = 0;
    for (; at < last; ++at) {
      const std::string& text = tokens[at].text;
      depth += text == "<" ? 1 : text == ">" ? -1 : text == ">>" ? -2 : 0;
      if (depth <= 0) {
        ++at;
        break;
      }
    }
  }
  while (at < last && (tokens[at].text == "*" || tokens[at].text == "&" ||
                       tokens[at].text == "&&" || tokens[at].text == "const")) {
    ++at;
  }
  return at < last && tokens[at].kind == Kind::identifier;
}

class MutantFinder {
 public:
  explicit MutantFinder(const std::string& source)
      : source_(source), tokens_(Lexer(source).tokens()) {}

  std::vector<Mutant> find() {
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
      operator_mutants(i);
      literal_mutants(tokens_[i]);
    }
    statement_removals();
    std::stable_sort(mutants_.begin(), mutants_.end(),
                     [](const Mutant& a, const Mutant& b) { return a.offset < b.offset; });
    return mutants_;
  }

 private:
  void add(const Token& token, std::string replacement) {
    std::string what = "'" + token.text + "' -> '" + replacement + "'";
    mutants_.push_back({token.offset, token.text.size(), std::move(replacement), std::move(what)});
  }

  void operator_mutants(std::size_t i) {
    const Token& token = tokens_[i];
    if (token.kind == Kind::identifier) {
      if (token.text == "true" || token.text == "false") {
        add(token, token.text == "true" ? "false" : "true");
      }
      return;
    }
    if (token.kind != Kind::punctuator) {
      return;
    }
    if (spaced(source_, token)) {
      if (const char* replacement = binary_replacement(token.text)) {
        add(token, replacement);
      }
      return;
    }
    if (token.text == "++" || token.text == "--") {
      add(token, token.text == "++" ? "--" : "++");
      return;
    }
    const bool unary_minus = token.text == "-" && i > 0 && is_unary_context(tokens_[i - 1]);
    if (token.text == "!" || unary_minus) {
      add(token, "");  // the operand alone
    }
  }

  // Whether a - after `previous` is a sign rather than a subtraction.
  static bool is_unary_context(const Token& previous) {
    if (previous.kind == Kind::identifier) {
      return previous.text == "return";
    }
    return previous.kind == Kind::punctuator && previous.text != ")" && previous.text != "]";
  }

  void literal_mutants(const Token& token) {
    IntegerLiteral literal;
    if (token.kind != Kind::number || !parse_integer(token.text, literal)) {
      return;
    }
    add(token, spell(literal, literal.value + 1));
    if (literal.value > 0) {
      add(token, spell(literal, literal.value - 1));
    }
  }

  [[nodiscard]] std::size_t line_of(std::size_t offset) const {
    return static_cast<std::size_t>(
        std::count(source_.begin(), source_.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
  }

  // Statements alone on their line, each begun after a statement, a brace or a label.
  void statement_removals() {
    std::size_t first = 0;
    while (first < tokens_.size()) {
      const std::size_t line = line_of(tokens_[first].offset);
      std::size_t last = first;
      while (last < tokens_.size() && line_of(tokens_[last].offset) == line) {
        ++last;
      }
      if (removable(first, last)) {
        const std::size_t begin = tokens_[first].offset;
        const std::size_t end = tokens_[last - 1].offset + 1;
        mutants_.push_back({begin, end - begin, "", "statement removed"});
      }
      first = last;
    }
  }

  [[nodiscard]] bool removable(std::size_t first, std::size_t last) const {
    if (first == 0 || tokens_[last - 1].text != ";") {
      return false;
    }
    const std::string& before = tokens_[first - 1].text;
    if (before != ";" && before != "{" && before != "}" && before != ":") {
      return false;  // a continued statement, or one governed by an unbraced if
    }
    int depth = 0;
    for (std::size_t i = first; i < last; ++i) {
      const std::string& text = tokens_[i].text;
      depth += text == "(" || text == "[" || text == "{" ? 1 : 0;
      depth -= text == ")" || text == "]" || text == "}" ? 1 : 0;
      if (depth < 0 || (text == ";" && i + 1 != last)) {
        return false;
      }
    }
    // A special member declared "= delete" or "= default" is no statement either.
    const bool special_member =
        last - first >= 3 && tokens_[last - 3].text == "=" &&
        (tokens_[last - 2].text == "delete" || tokens_[last - 2].text == "default");
    return depth == 0 && !special_member && !is_declaration(tokens_, first, last);
  }

  const std::string& source_;
  std::vector<Token> tokens_;
  std::vector<Mutant> mutants_;
};

bool read_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "mutants: cannot read " << path << "\n";
    return false;
  }
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

int list(int count, char** paths) {
  for (int i = 0; i < count; ++i) {
    const std::string path = paths[i];
    std::string source;
    if (!read_file(path, source)) {
      return 1;
    }
    const std::vector<Mutant> mutants = MutantFinder(source).find();
    for (std::size_t n = 0; n < mutants.size(); ++n) {
      const std::size_t offset = mutants[n].offset;
      const std::size_t line_start = source.rfind('\n', offset == 0 ? 0 : offset - 1);
      const std::size_t column = line_start == std::string::npos ? offset + 1 : offset - line_start;
      const auto line =
          std::count(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(offset), '\n') +
          1;
      std::cout << path << '\t' << n << '\t' << line << ':' << column << '\t' << mutants[n].what
                << '\n';
    }
  }
  return 0;
}

int apply(const std::string& path, const std::string& number) {
  std::string source;
  if (!read_file(path, source)) {
    return 1;
  }
  const std::vector<Mutant> mutants = MutantFinder(source).find();
  std::size_t n = 0;
  std::istringstream parse(number);
  if (!(parse >> n) || n >= mutants.size()) {
    std::cerr << "mutants: " << path << " has no mutant " << number << "\n";
    return 1;
  }
  source.replace(mutants[n].offset, mutants[n].length, mutants[n].replacement);
  std::cout << source;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "list" && argc > 2) {
    return list(argc - 2, argv + 2);
  }
  if (command == "apply" && argc == 4) {
    return apply(argv[2], argv[3]);
  }
  std::cerr << "usage: mutants list FILE... | mutants apply FILE N\n";
  return 2;
}
