// The manual page must name every message the program prints, in the words
// the program prints it: its DIAGNOSTICS section is read from the source
// tree, its markup taken off, and each text of the code's own tables looked
// for there, so that the page cannot drift from the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run/run_summary.h"
#include "run/stop_signal.h"
#include "state/state_file.h"
#include "sys/file_error.h"

#ifndef PAINTER_MANUAL_SOURCE
#error "PAINTER_MANUAL_SOURCE must name doc/painter.1.in"
#endif

namespace {

// Every failure code, from the message table.
std::vector<FileErrorCode> all_file_error_codes() {
  std::vector<FileErrorCode> codes;
  for (size_t code = 0; code < kFileErrorCodeCount; ++code) {
    codes.push_back(static_cast<FileErrorCode>(code));
  }
  return codes;
}

// The text a report shows for `code`: a refusal's ends in "; not touched". A
// link to nothing is refused only as a state file, so only its text as a bad
// state file's reason is ever printed.
std::string shown_text(FileErrorCode code) {
  const FileErrorMessage& message = file_error_message(code);
  std::string text(message.text);
  if (message.refusal && code != FileErrorCode::kLinkToNothing) text += kNotTouched;
  return text;
}

// The arguments of a macro line: words, or quoted strings.
std::vector<std::string> macro_arguments(std::string_view rest) {
  std::vector<std::string> arguments;
  size_t at = 0;
  while (at < rest.size()) {
    if (rest[at] == ' ') {
      ++at;
    } else if (rest[at] == '"') {
      const size_t end = rest.find('"', at + 1);
      arguments.emplace_back(rest.substr(at + 1, end - at - 1));
      at = end == std::string_view::npos ? rest.size() : end + 1;
    } else {
      const size_t end = std::min(rest.find(' ', at), rest.size());
      arguments.emplace_back(rest.substr(at, end - at));
      at = end;
    }
  }
  return arguments;
}

// Escapes as a reader sees them; font changes and hyphenation marks vanish.
std::string unescaped(std::string_view text) {
  static const std::pair<std::string_view, std::string_view> kEscapes[] = {
      {"\\fI", ""},   {"\\fB", ""},  {"\\fR", ""}, {"\\fP", ""}, {"\\-", "-"}, {"\\(dq", "\""},
      {"\\(aq", "'"}, {"\\(bu", ""}, {"\\~", " "}, {"\\%", ""},  {"\\&", ""},  {"\\e", "\\"},
  };
  std::string plain;
  for (size_t at = 0; at < text.size();) {
    bool replaced = false;
    for (const auto& [escape, meaning] : kEscapes) {
      if (text.substr(at).starts_with(escape)) {
        plain += meaning;
        at += escape.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) plain += text[at++];
  }
  return plain;
}

// The text of a man page source's section `section` as running text: macro
// lines give their arguments (alternating fonts join them), other requests
// break, and white space is one blank.
std::string section_text(const std::string& source, std::string_view section) {
  std::istringstream lines(source);
  std::string line;
  std::string text;
  bool inside = false;
  bool joined = false;  // the last line ended in \c: no blank before the next
  while (std::getline(lines, line)) {
    if (line.starts_with(".SH ")) {
      std::string heading;
      for (const std::string& word : macro_arguments(std::string_view(line).substr(4))) {
        heading += (heading.empty() ? "" : " ") + word;
      }
      inside = heading == section;
      continue;
    }
    if (!inside || line.starts_with(".\\\"")) continue;
    std::string piece;
    if (line.starts_with('.')) {
      const size_t space = std::min(line.find(' '), line.size());
      const std::string macro = line.substr(1, space - 1);
      const std::vector<std::string> arguments =
          macro_arguments(std::string_view(line).substr(space));
      const bool alternating = macro.size() == 2 &&
                               std::string_view("BIR").find(macro[0]) != std::string_view::npos &&
                               std::string_view("BIR").find(macro[1]) != std::string_view::npos;
      if (macro == "B" || macro == "I") {
        for (const std::string& argument : arguments)
          piece += (piece.empty() ? "" : " ") + argument;
      } else if (alternating) {
        for (const std::string& argument : arguments) piece += argument;
      } else {
        text += '\n';
        joined = false;
        continue;
      }
    } else {
      piece = line;
    }
    if (!joined && !text.empty()) text += ' ';
    joined = piece.ends_with("\\c");
    if (joined) piece.resize(piece.size() - 2);
    text += unescaped(piece);
  }
  std::string collapsed;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\t';
    if (blank && (collapsed.empty() || collapsed.back() == ' ')) continue;
    collapsed += blank ? ' ' : c;
  }
  return collapsed;
}

std::string manual_source() {
  std::ifstream in(PAINTER_MANUAL_SOURCE);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string without_newline(std::string line) {
  if (line.ends_with('\n')) line.pop_back();
  return line;
}

class ManualDiagnostics : public testing::Test {
 protected:
  void SetUp() override {
    const std::string source = manual_source();
    ASSERT_FALSE(source.empty()) << "cannot read " << PAINTER_MANUAL_SOURCE;
    diagnostics_ = section_text(source, "DIAGNOSTICS");
    ASSERT_FALSE(diagnostics_.empty()) << "no DIAGNOSTICS section";
    other_sections_ = "";
    for (const std::string_view section : {"OPTIONS", "CHECKING A FOLDER"}) {
      other_sections_ += section_text(source, section) + " ";
    }
  }

  void expect_named(std::string_view message) const {
    EXPECT_NE(diagnostics_.find(message), std::string::npos)
        << "not in the manual's DIAGNOSTICS: \"" << message << "\"\n"
        << diagnostics_;
  }

  std::string diagnostics_;
  std::string other_sections_;  // the sections that name the verdicts of --check
};

TEST_F(ManualDiagnostics, NamesTheTextOfEveryFailureCode) {
  for (const FileErrorCode code : all_file_error_codes()) {
    const std::string text = shown_text(code);
    ASSERT_NE(text, "failed") << "code " << static_cast<int>(code) << " has no text";
    expect_named(text);
  }
}

TEST_F(ManualDiagnostics, NamesEveryReasonOfABadStateFile) {
  for (const std::string_view text :
       {"x 1 2", "1 2", "99999999999999999999 1 2", "101559956668417 0 0"}) {
    StateTextParser parser;
    if (!parser.feed(text)) parser.finish();
    EXPECT_FALSE(parser.positions().has_value()) << text;
    expect_named(parser.problem());
  }
}

TEST_F(ManualDiagnostics, NamesTheStopLineAndEachOfItsParts) {
  const std::string kHead = "painter: interrupted by SIGINT: ";
  const std::string kTail = "; start again in this folder to resume";
  // The middle of a stop line, between its fixed head and tail.
  const auto middle = [&](const std::string& line) {
    EXPECT_TRUE(line.starts_with(kHead) && line.ends_with(kTail)) << line;
    return line.substr(kHead.size(), line.size() - kHead.size() - kTail.size());
  };
  expect_named(without_newline(interrupted_line(SIGINT, {}, 0)));
  expect_named(without_newline(interrupted_line(SIGINT, {}, 6434)));
  expect_named(without_newline(interrupted_line(SIGINT, {"current3.ini"}, 0)));
  expect_named(
      middle(without_newline(interrupted_line(SIGINT, {"current2.ini", "current3.ini"}, 0))));
  const std::string one_line = middle(without_newline(interrupted_line(SIGINT, {}, 1)));
  expect_named(one_line.substr(one_line.find("; ") + 2));
  const std::string pipe = without_newline(interrupted_line(SIGPIPE, {}, 0));
  expect_named(pipe.substr(0, pipe.find(": every") + 1));
}

TEST_F(ManualDiagnostics, NamesTheLineOfThreadsStoppedOnFileProblems) {
  expect_named(without_newline(failed_threads_line(3, 8)));
  const std::string one = without_newline(failed_threads_line(1, 8));
  expect_named(one.substr(one.find("its state file allows a resume"), 30));
}

TEST_F(ManualDiagnostics, NamesTheOtherFixedLines) {
  for (const std::string_view text : {
           "painter: unknown argument '--frobnicate' (see painter --help)",
           "painter: unknown option '-x' (see painter --help)",
           "painter: unexpected argument 'b' after 'a' (see painter --help)",
           "logini::inite() : error parsing ini filename (",
           "logini::autosave() : error saving old state : filename (",
       }) {
    expect_named(text);
  }
  // The verdict of --check.
  for (const std::string_view verdict : {"complete:", "in progress:", "PROBLEMS:"}) {
    EXPECT_NE(other_sections_.find(verdict), std::string::npos) << verdict;
  }
}

}  // namespace
