/*
 * Drives the spawner with real child processes, mostly small shell commands, and checks the
 * returned code, the log on standard output and the files the children write. Each test creates a
 * spawner, sets the program first, appends any arguments and then runs it through one helper that
 * captures the log. The result is the child's exit status, 0 when a signal ended it, and -1 when
 * it could not be started or waited for. Two tests change signal handling for the whole process
 * and put it back afterwards.
 */
#include "support/spawner.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/fixtures/capture.h"
#include "tests/fixtures/temp_dir.h"

namespace {

// Replaces *out with what was printed during the run. The result leaves the lambda through a
// captured local, because capturedStdout hands back the text. A null folder asks for no change of
// folder.
int runCaptured(Spawner& spawner, std::string* out, const char* folder = nullptr) {
  int result{};
  *out = capturedStdout([&] { result = runSpawnerAndWait(spawner, folder); });
  return result;
}

TEST(SpawnerTest, ExitCodesAndSignals) {
  static const struct {
    const char* script;
    // A child ended by a signal counts as 0, not as 128 plus the signal number, so kill -9 and
    // exit 0 give the same result.
    int result;
  } cases[] = {{"exit 0", 0}, {"exit 72", 72}, {"exit 255", 255}, {"kill -9 $$", 0}, {"kill -TERM $$", 0}};
  for (const auto& c : cases) {
    std::unique_ptr<Spawner> spawner = createSpawner();
    setSpawnerExe(*spawner, "/bin/sh");
    addSpawnerArg(*spawner, "-c");
    addSpawnerArg(*spawner, c.script);
    std::string out;
    EXPECT_EQ(runCaptured(*spawner, &out), c.result) << c.script;
    EXPECT_NE(out.find("Spawn call returned 0.\n"), std::string::npos);
    if (std::string(c.script).find("kill") == 0) {
      EXPECT_NE(out.find("[Spawner] runSpawnerAndWait returned 0\n"), std::string::npos) << out;
    }
    deleteSpawner(spawner);
    EXPECT_EQ(spawner, nullptr);
  }
}

TEST(SpawnerTest, ArgumentVectorEnvironmentAndLogLines) {
  TempDir dir;
  std::string record = dir.sub("args");
  setenv("QV_SPAWNER_TEST", "inherited", 1);
  std::unique_ptr<Spawner> spawner;
  std::string setup = capturedStdout([&] {
    spawner = createSpawner();
    setSpawnerExe(*spawner, "/bin/sh");
    addSpawnerArg(*spawner, "-c");
    // With -c, the shell takes the first argument after the script text as $0, so zero lands there
    // and the rest in $@. printf repeats its format for each argument, which turns the empty one
    // into the || of the record.
    addSpawnerArg(*spawner, "printf '%s|' \"$0\" \"$@\" \"$QV_SPAWNER_TEST\" > " + record);
    addSpawnerArg(*spawner, "zero");
    addSpawnerArg(*spawner, "two words");
    addSpawnerArg(*spawner, "");
  });
  // Ten characters stand before the tag in the first log line.
  EXPECT_EQ(setup.find("[Spawner] Creating spawner\n"), 10u);
  EXPECT_NE(setup.find("[Spawner] Setting spawner exe to /bin/sh\n"), std::string::npos);
  EXPECT_NE(setup.find("[Spawner] Appended argument /bin/sh\n"), std::string::npos);
  EXPECT_NE(setup.find("[Spawner] Appended argument two words\n"), std::string::npos);
  std::string out;
  EXPECT_EQ(runCaptured(*spawner, &out), 0);
  EXPECT_EQ(readFile(record), "zero|two words||inherited|");
}

TEST(SpawnerTest, ProgramAloneHasOneEntry) {
  TempDir dir;
  std::string script = dir.sub("count.sh");
  writeFile(script, "#!/bin/sh\nexit $#\n", 0755);
  std::unique_ptr<Spawner> spawner = createSpawner();
  // With no arguments appended the script sees $# as 0, so a stray extra entry would show up as a
  // non-zero exit code.
  setSpawnerExe(*spawner, script);
  std::string out;
  EXPECT_EQ(runCaptured(*spawner, &out), 0);
}

TEST(SpawnerTest, AtMost499EntriesAndTheRestAreDroppedWithAWarning) {
  TempDir dir;
  std::string script = dir.sub("count.sh");
  writeFile(script, "#!/bin/sh\necho $# > " + dir.sub("n") + "\n", 0755);
  std::unique_ptr<Spawner> spawner;
  std::string out = capturedStdout([&] {
    spawner = createSpawner();
    setSpawnerExe(*spawner, script);
    // The program itself takes the first of the 499 entries, which leaves room for arg1 to arg498;
    // arg499 is refused. The script then counts 498, as $# leaves out the program.
    for (int i = 1; i <= 499; ++i) addSpawnerArg(*spawner, "arg" + std::to_string(i));
  });
  EXPECT_NE(out.find("[Spawner] Appended argument arg498\n"), std::string::npos);
  EXPECT_NE(out.find("[Spawner] WARNING: couldn't append argument arg499\n"), std::string::npos);
  EXPECT_EQ(spawner->entries.size(), 499u);
  EXPECT_EQ(runCaptured(*spawner, &out), 0);
  EXPECT_EQ(readFile(dir.sub("n")), "498\n");
}

TEST(SpawnerTest, MissingProgramIsMinusOneAndPathIsNotSearched) {
  // A name without a slash is taken as a path from the current folder, so sh fails with error 2
  // (ENOENT) just like the absolute path, although a PATH search would find it.
  for (const char* program : {"/nonexistent/program", "sh"}) {
    std::unique_ptr<Spawner> spawner = createSpawner();
    setSpawnerExe(*spawner, program);
    std::string out;
    EXPECT_EQ(runCaptured(*spawner, &out), -1) << program;
    EXPECT_NE(out.find("Launch Error 2.\n"), std::string::npos) << out;
  }
}

// The child starts in the folder while this process stays where it is. A
// folder that cannot be entered leaves the child in the current folder.
TEST(SpawnerTest, WorkingFolderIsTheChildsOnly) {
  TempDir dir;
  makeDirs(dir.sub("work"));
  writeFile(dir.sub("plain"), "");
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  static const struct {
    const char* folder;  // below dir; null for no folder
    bool entered;
  } cases[] = {{"work", true}, {"missing", false}, {"plain", false}, {nullptr, false}};
  for (const auto& c : cases) {
    std::string folder = c.folder ? dir.sub(c.folder) : std::string();
    std::string record = dir.sub("record");
    // A record left by the previous case has to go, or a child that wrote nothing could pass on
    // old content.
    removeTree(record);
    std::unique_ptr<Spawner> spawner = createSpawner();
    setSpawnerExe(*spawner, "/bin/sh");
    addSpawnerArg(*spawner, "-c");
    // The first line is the child's own folder, the second that of its parent, which is this
    // process. In the work case the two differ; in the others both are the folder the test runs
    // in.
    addSpawnerArg(*spawner, "{ pwd -P; readlink /proc/$PPID/cwd; } > " + record);
    std::string out;
    EXPECT_EQ(runCaptured(*spawner, &out, c.folder ? folder.c_str() : nullptr), 0) << out;
    EXPECT_EQ(out.find("Launch Error"), std::string::npos) << out;
    std::string expected = (c.entered ? folder : std::string(before)) + "\n" + before + "\n";
    EXPECT_EQ(readFile(record), expected) << (c.folder ? c.folder : "no folder");
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);
  }
}

// Other threads resolve relative paths while a spawn is under way: they keep
// seeing this process's folder. A watcher reads it throughout many spawns.
TEST(SpawnerTest, WorkingFolderDoesNotMoveOtherThreads) {
  TempDir dir;
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  std::atomic<bool> spawning{true};
  std::atomic<int> moved{0};
  std::thread watcher([&] {
    char now[4096];
    while (spawning) {
      if (getcwd(now, sizeof now) == nullptr || strcmp(now, before) != 0) moved++;
    }
  });
  // Checks in this loop must stay non-fatal: a return before the join would destroy a joinable
  // thread, which terminates the program.
  for (int i = 0; i < 100; ++i) {
    std::unique_ptr<Spawner> spawner = createSpawner();
    setSpawnerExe(*spawner, "/bin/true");
    std::string out;
    EXPECT_EQ(runCaptured(*spawner, &out, dir.path().c_str()), 0) << out;
  }
  // Cleared before the join, since the watcher loops until it reads false.
  spawning = false;
  watcher.join();
  EXPECT_EQ(moved.load(), 0);
}

// Kept at namespace scope because sigaction takes a plain function pointer, and a lambda converts
// to one only without captures.
std::atomic<int> interruptions{0};

// A wait interrupted by a signal is taken up again; the exit code still
// arrives.
TEST(SpawnerTest, SignalsDuringTheWaitDoNotEndIt) {
  struct sigaction count {}, previous {};
  count.sa_handler = [](int) { interruptions++; };
  sigemptyset(&count.sa_mask);
  count.sa_flags = 0;  // no SA_RESTART, so the wait returns EINTR
  ASSERT_EQ(sigaction(SIGUSR1, &count, &previous), 0);
  std::unique_ptr<Spawner> spawner = createSpawner();
  setSpawnerExe(*spawner, "/bin/sh");
  addSpawnerArg(*spawner, "-c");
  // Sends twenty signals to the parent, about 50 ms apart, so they spread over roughly a second of
  // the wait before the child exits with 7.
  addSpawnerArg(*spawner, "i=0; while [ $i -lt 20 ]; do kill -USR1 $PPID; sleep 0.05; i=$((i+1)); done; exit 7");
  std::string out;
  EXPECT_EQ(runCaptured(*spawner, &out), 7) << out;
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_GT(interruptions.load(), 0);
}

// With SIGCHLD ignored the system reaps the child itself and its exit code is
// lost: that is no success.
TEST(SpawnerTest, ExitCodeThatCannotBeWaitedForIsMinusOne) {
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(sigaction(SIGCHLD, &ignore, &previous), 0);
  std::unique_ptr<Spawner> spawner = createSpawner();
  setSpawnerExe(*spawner, "/bin/sh");
  addSpawnerArg(*spawner, "-c");
  addSpawnerArg(*spawner, "exit 7");
  std::string out;
  int result = runCaptured(*spawner, &out);
  // Put back as soon as the run is over, so that children of later tests can be waited for again.
  sigaction(SIGCHLD, &previous, nullptr);
  EXPECT_EQ(result, -1);
  EXPECT_NE(out.find("failed: No child processes\n"), std::string::npos) << out;
}

}  // namespace
