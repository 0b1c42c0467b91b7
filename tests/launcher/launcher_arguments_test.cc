// The launcher's command line and the texts the JNI launch builds from it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "launcher/jnilauncher.h"
#include "launcher/launcher.h"
#include "launcher/modified_utf8.h"

namespace {

using Strings = std::vector<std::string>;

// Expected outcome of one parse. The cases fill these fields by position, so a new field must keep
// the order. For mainClass, nullopt means no class word was found, which differs from an empty
// string given as the class.
struct CommandLineCase {
  const char* name;
  Strings arguments;  // after the program path
  Strings jvm;
  Strings classPath;
  std::optional<std::string> mainClass;
  Strings app;
};

// Hands the parser what a C main gets: the program name at index 0, a count without the closing
// null, and a null pointer behind the last text. The pointers aim into argvTexts, which is gone
// once this returns, so results read afterwards must not point into it.
bool parse(const Strings& arguments) {
  Strings argvTexts = {"launcher"};
  argvTexts.insert(argvTexts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // Pointers are taken only once argvTexts is complete, since a later insert could move the texts.
  // Looping by reference matters too: a copy would leave pointers to dead strings.
  for (std::string& text : argvTexts) argv.push_back(text.data());
  argv.push_back(nullptr);
  return parseArguments(static_cast<int>(argvTexts.size()), argv.data());
}

// Dashed words before the class go to the JVM, the first other word is the class and the rest go
// to the app. A class path option is lifted out with its value wherever it stands: app.Main -cp
// a.jar x leaves just x for the app.
TEST(ParseArguments, SortsTheCommandLine) {
  const CommandLineCase cases[] = {
      {"java_like", {"-Xmx256m", "-cp", "a.jar:b.jar", "app.Main", "x", "y"},
       {"-Xmx256m"}, {"a.jar", "b.jar"}, "app.Main", {"x", "y"}},
      {"cp_after_class", {"app.Main", "-cp", "a.jar", "x"}, {}, {"a.jar"}, "app.Main", {"x"}},
      {"second_cp_replaces_first", {"-cp", "a.jar", "Main", "-classpath", "b.jar:c.jar"},
       {}, {"b.jar", "c.jar"}, "Main", {}},
      {"classpath_spelling", {"-classpath", "lib", "Main"}, {}, {"lib"}, "Main", {}},
      {"dashes_after_class_are_app_arguments", {"-ea", "Main", "-v", "--flag", "-"},
       {"-ea"}, {}, "Main", {"-v", "--flag", "-"}},
      {"second_word_is_an_argument", {"Main", "Other"}, {}, {}, "Main", {"Other"}},
      {"empty_argument_is_the_class", {"-Dx=1", "", "y"}, {"-Dx=1"}, {}, "", {"y"}},
      {"options_only", {"-Xss4m", "-cp", "a"}, {"-Xss4m"}, {"a"}, std::nullopt, {}},
      {"nothing", {}, {}, {}, std::nullopt, {}},
      {"cp_value_taken_as_is", {"-cp", "-weird", "Main"}, {}, {"-weird"}, "Main", {}},
  };
  // The results are globals shared by all cases, so each parse has to replace what the last one
  // left: "nothing" runs right after "options_only" and expects empty lists and no class.
  for (const CommandLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(parse(c.arguments));
    EXPECT_EQ(jvmArguments, c.jvm);
    EXPECT_EQ(classPathArray, c.classPath);
    EXPECT_EQ(clazz, c.mainClass);
    EXPECT_EQ(appArguments, c.app);
  }
}

TEST(ParseArguments, ClassPathOptionWithoutValueIsAnError) {
  // The option is tried as the sole word, behind the class and an app argument, and behind a JVM
  // option.
  for (const Strings& arguments : {Strings{"-cp"}, Strings{"Main", "x", "-classpath"}, Strings{"-Xmx1g", "-cp"}}) {
    SCOPED_TRACE(arguments.back());
    EXPECT_FALSE(parse(arguments));
  }
}

TEST(ParseArguments, KeepsMoreArgumentsThanAThousand) {
  Strings arguments;
  for (int i = 0; i < 1500; i++) arguments.push_back("-Dqv.p" + std::to_string(i) + "=1");
  arguments.push_back("Main");
  for (int i = 0; i < 1500; i++) arguments.push_back("a" + std::to_string(i));
  ASSERT_TRUE(parse(arguments));
  // The sizes are asserted, not just expected, because back() on an empty vector is undefined.
  // Counting starts at 0, so the last of 1500 is number 1499.
  ASSERT_EQ(jvmArguments.size(), 1500u);
  ASSERT_EQ(appArguments.size(), 1500u);
  EXPECT_EQ(jvmArguments.back(), "-Dqv.p1499=1");
  EXPECT_EQ(appArguments.back(), "a1499");
}

// Empty pieces are dropped when a separator is present, so ":" gives no piece, yet an empty text
// gives one empty piece.
TEST(Split, ClassPathValues) {
  const struct {
    const char* text;
    Strings pieces;
  } cases[] = {
      {"a.jar:b.jar:c.jar", {"a.jar", "b.jar", "c.jar"}},  // command-line order
      {"a.jar::b.jar", {"a.jar", "b.jar"}},
      {":a.jar", {"a.jar"}},
      {"a.jar:", {"a.jar"}},
      {":", {}},
      {"::", {}},
      {"", {""}},
      {"lib/app.jar", {"lib/app.jar"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(split(c.text, ':'), c.pieces);
  }
}

// No entries means no option text, while a single empty entry still yields the property with
// nothing behind the equals sign.
TEST(GetClassPathFor, JoinsEntriesBehindThePropertyName) {
  const struct {
    Strings entries;
    const char* option;
  } cases[] = {
      {{}, ""},
      {{"app.jar"}, "-Djava.class.path=app.jar"},
      {{"a.jar", "b.jar"}, "-Djava.class.path=a.jar:b.jar"},
      {{""}, "-Djava.class.path="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(getClassPathFor(c.entries), c.option);
  }
  // Far beyond any fixed option buffer: nothing is cut.
  Strings many(20000, "lib/some.jar");
  // Each entry is 12 characters plus a colon, 13 in all, and the last has no colon: 259999
  // characters behind the 18 of the property name.
  EXPECT_EQ(getClassPathFor(many).size(), std::string("-Djava.class.path=").size() + 20000 * 13 - 1);
}

// The bytes NewStringUTF receives. What main then sees is compared with
// java's own launcher in launcher_jvm_test.cc.
TEST(ToModifiedUtf8, Encodings) {
  // A literal is split before "b" because the hex escape would otherwise swallow that letter as
  // another digit. The text with a zero byte needs its length given, or it would end at the zero.
  const struct {
    const char* what;
    std::string utf8;
    std::string modified;
  } cases[] = {
      {"ascii unchanged", "Main x", "Main x"},
      {"empty", "", ""},
      {"zero as two bytes", std::string("a\0b", 3), "a\xc0\x80" "b"},
      {"two and three bytes unchanged", "\xc3\xa9\xe4\xb8\xad\xef\xbf\xbf", "\xc3\xa9\xe4\xb8\xad\xef\xbf\xbf"},
      {"emoji as a surrogate pair", "a\xf0\x9f\x98\x80" "b", "a\xed\xa0\xbd\xed\xb8\x80" "b"},
      {"first supplementary", "\xf0\x90\x80\x80", "\xed\xa0\x80\xed\xb0\x80"},
      {"last character", "\xf4\x8f\xbf\xbf", "\xed\xaf\xbf\xed\xbf\xbf"},
      // Malformed pieces become U+FFFD (ef bf bd) as Java's decoder cuts them.
      {"c0 80 is no zero here", "\xc0\x80", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"lone continuation", "\x80", "\xef\xbf\xbd"},
      {"lead without continuation", "\xc3x", "\xef\xbf\xbdx"},
      {"cut-off sequence at the end", "\xf0\x9f\x98", "\xef\xbf\xbd"},
      {"cut-off sequence inside", "\xf0\x9f\x98x", "\xef\xbf\xbdx"},
      {"encoded surrogate", "\xed\xa0\x80", "\xef\xbf\xbd"},
      {"overlong three bytes", "\xe0\x9f\xbf", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"overlong four bytes", "\xf0\x8f\xbf\xbf", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"beyond U+10FFFF", "\xf5\x80\x80\x80",
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"never a lead", "\xfe\xff", "\xef\xbf\xbd\xef\xbf\xbd"},
  };
  // Worked pair: U+1F600 less 0x10000 is 0xF600, which gives d83d and de00, each written as three
  // bytes. For malformed input, a valid beginning such as f0 9f 98 counts as one piece, but after
  // e0 the byte 9f cannot follow, so those three bytes give three marks.
  for (const auto& c : cases) {
    EXPECT_EQ(toModifiedUtf8(c.utf8), c.modified) << c.what;
  }
}

}  // namespace
