#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fixtures/process.h"
#include "tests/fixtures/temp_dir.h"

namespace {

// A line without a time prefix has an empty prefix and elapsed 0, so only the prefix tells it from
// a line logged at 0 ms.
struct Line {
  unsigned long long elapsed;
  std::string prefix;
  std::string text;
};

// Splits log output into prefixed lines ("+%-8llu " then the text).
std::vector<Line> parseLines(const std::string& output) {
  std::vector<Line> lines;
  // The blanks after the number all go to the prefix, so "+0        hello" gives a ten-character
  // prefix and the text "hello". Blanks that begin a message would be counted there too.
  static const std::regex kLine(R"(^\+(\d+) +)");
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    std::string raw = output.substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::smatch m;
    if (std::regex_search(raw, m, kLine)) {
      lines.push_back({std::stoull(m[1]), m[0], m.suffix()});
    } else {
      lines.push_back({0, "", raw});
    }
    // A last part without a line end is still kept, whereas a final line end adds no empty entry,
    // because the loop stops once at reaches the size.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

ProcessResult probe(const std::vector<std::string>& commands) {
  std::vector<std::string> argv = {QV_LOG_PROBE};
  argv.insert(argv.end(), commands.begin(), commands.end());
  return runProcess(argv);
}

TEST(LogTest, FirstLineShowsZeroWithEightColumnField) {
  ProcessResult r = probe({"msg:hello\\n"});
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "+0        hello\n");
}

// The third line follows the second at once, so its small number shows that time counts from the
// previous call and not from the start, which would give at least 150.
TEST(LogTest, PrefixShowsTimeBetweenCallsNotWritingTime) {
  ProcessResult r = probe({"msg:a\\n", "sleep:150", "msg:b\\n", "msg:c\\n"});
  std::vector<Line> lines = parseLines(r.out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_GE(lines[1].elapsed, 150u);
  EXPECT_LT(lines[2].elapsed, 100u);
  // The number is padded to eight columns and followed by exactly one blank.
  for (const Line& line : lines) {
    std::string digits = std::to_string(line.elapsed);
    EXPECT_EQ(line.prefix.size(), 1 + std::max<size_t>(8, digits.size()) + 1) << line.prefix;
  }
}

// The raw output is compared here because parseLines looks for a prefix only at the start of a
// line and would take the second one for text.
TEST(LogTest, MessageWithoutLineEndContinuesOnTheSameLine) {
  ProcessResult r = probe({"msg:part", "msg:rest\\n"});
  EXPECT_EQ(r.out, "+0        part+0        rest\n");
}

// The start message brings its own line end, which causes the empty text after its title;
// "end:Stage" has none and leaves no gap. That empty line is exempt from the prefix check below.
TEST(LogTest, FramesAndErrorBlocks) {
  ProcessResult r = probe({"start:Stage\\n", "error:broken\\n", "end:Stage"});
  std::vector<Line> lines = parseLines(r.out);
  std::vector<std::string> texts;
  for (const Line& line : lines) texts.push_back(line.text);
  const std::string plus(48, '+'), minus(48, '-'), stars(43, '*');
  EXPECT_EQ(texts, (std::vector<std::string>{plus, "+++ Start: Stage", "", plus, stars, "broken", stars, minus,
                                             "--- End: Stage", minus}));
  for (const Line& line : lines) {
    if (!line.text.empty()) {
      EXPECT_FALSE(line.prefix.empty()) << line.text;
    }
  }
}

TEST(LogTest, FileGetsEveryLineUntilClosedAndClosingTwiceIsHarmless) {
  TempDir dir;
  std::string log = dir.sub("run.log");
  ProcessResult r = probe({"msg:before\\n", "file:" + log, "msg:one\\n", "error:bad\\n", "close", "msg:after\\n",
                           "close"});
  ASSERT_EQ(r.exitCode, 0);
  std::vector<Line> file = parseLines(readFile(log));
  std::vector<std::string> fileTexts;
  for (const Line& line : file) fileTexts.push_back(line.text);
  const std::string stars(43, '*');
  // The closing message still reaches the file, so it is written before the file is closed. The
  // second close adds its message to the console only.
  EXPECT_EQ(fileTexts, (std::vector<std::string>{"one", stars, "bad", stars, "[Utils] Closing logging file."}));

  std::vector<Line> console = parseLines(r.out);
  std::vector<std::string> consoleTexts;
  for (const Line& line : console) consoleTexts.push_back(line.text);
  EXPECT_EQ(consoleTexts, (std::vector<std::string>{"before", "one", stars, "bad", stars,
                                                    "[Utils] Closing logging file.", "after",
                                                    "[Utils] Closing logging file."}));
  // The same prefix reaches the file and the console.
  EXPECT_EQ(file[0].prefix, console[1].prefix);
}

TEST(LogTest, ClearingTheFileStopsFileLoggingWithoutClosingIt) {
  TempDir dir;
  std::string log = dir.sub("run.log");
  ProcessResult r = probe({"file:" + log, "msg:kept\\n", "nofile", "msg:console only\\n"});
  ASSERT_EQ(r.exitCode, 0);
  std::vector<Line> file = parseLines(readFile(log));
  // A single line also shows that "nofile" writes no closing message to the file.
  ASSERT_EQ(file.size(), 1u);
  EXPECT_EQ(file[0].text, "kept");
  EXPECT_NE(r.out.find("console only"), std::string::npos);
}

}  // namespace
