// The front ends' command line: what runs it asks for, what it answers
// itself, and what it refuses.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "running/CommandLine.h"
#include "running/Version.h"

namespace {

// The two flags are equal within each program: this one takes --real, --list and --json, and
// kWithoutReal refuses all three as unknown arguments.
constexpr FrontEnd kWithReal = {"clean", "[--real] [--prefix DIR]", "Cleans.\n", true, true};
constexpr FrontEnd kWithoutReal = {"wizard", "[--prefix DIR]", "Opens a window.\n", false, false};

struct Reading {
  CommandLine command;
  std::string out;
  std::string err;
};

// Calls ReadCommandLine as a main function would, with the program's name as the first argument,
// and keeps what it wrote to either stream. The vector is a copy, so the name is not added to the
// caller's table. Unlike main's argv it has no null pointer at its end: the count alone marks
// where the arguments stop.
Reading Read(const FrontEnd& program, std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), program.name);
  std::ostringstream out, err;
  Reading reading;
  reading.command = ReadCommandLine(program, static_cast<int>(arguments.size()),
                                    arguments.data(), out, err);
  reading.out = out.str();
  reading.err = err.str();
  return reading;
}

// When --prefix is given twice the last one wins: /a and then /b asks for /b, and the --real
// between them still counts.
TEST(CommandLine, RunsAsked) {
  struct Case {
    std::vector<const char*> arguments;
    bool real;
    std::optional<std::string> prefixFolder;
  };
  const Case cases[] = {
      {{}, false, std::nullopt},
      {{"--real"}, true, std::nullopt},
      {{"--prefix", "/p q"}, false, "/p q"},
      {{"--prefix", "/a", "--real", "--prefix", "/b"}, true, "/b"},
      // A folder that looks like an option is still the folder.
      {{"--prefix", "--help"}, false, "--help"},
  };
  for (const Case& c : cases) {
    Reading reading = Read(kWithReal, c.arguments);
    // The lines below dereference the run, so a refusal must end the test here, with its message
    // shown.
    ASSERT_TRUE(reading.command.run.has_value()) << reading.err;
    EXPECT_EQ(reading.command.run->real, c.real);
    const RunRequest& run = *reading.command.run;
    // A null kind means that the command line named no machine. The folder is then left out of the
    // comparison, and the case expects nullopt.
    EXPECT_EQ(run.kind != nullptr ? std::optional(run.folder) : std::nullopt, c.prefixFolder);
    if (run.kind != nullptr) {
      EXPECT_EQ(run.kind, &kWinePrefixKind);
    }
    EXPECT_EQ(reading.out + reading.err, "");
  }
}

// The partition comes before the image it belongs to and is still accepted, so the options may
// stand in any order. As with --prefix, a value that starts with dashes is taken as the value.
TEST(CommandLine, AnImageWithItsPartitionAndUser) {
  Reading reading = Read(kWithoutReal, {"--partition", "2", "--image", "--win98.vdi", "--user", "ann"});
  ASSERT_TRUE(reading.command.run.has_value()) << reading.err;
  EXPECT_EQ(reading.command.run->kind, &kDiskImageKind);
  EXPECT_EQ(reading.command.run->folder, "--win98.vdi");
  EXPECT_EQ(reading.command.run->partition, 2);
  EXPECT_EQ(reading.command.run->user, "ann");
  EXPECT_EQ(InstallationName(*reading.command.run), "the Windows 9x disk image --win98.vdi");
}

TEST(CommandLine, ListAndJson) {
  struct Case {
    std::vector<const char*> arguments;
    bool list;
    bool json;
  };
  const Case cases[] = {
      {{"--list"}, true, false},
      {{"--json", "--list"}, true, true},
      {{"--json"}, false, true},
      {{"--real", "--json", "--prefix", "/p"}, false, true},
  };
  for (const Case& c : cases) {
    Reading reading = Read(kWithReal, c.arguments);
    // With --json alone there is still a run, a test one on no named machine; only --list takes
    // the run away.
    EXPECT_EQ(reading.command.list, c.list);
    EXPECT_EQ(reading.command.json, c.json);
    // The list is not a run: nothing in it may be taken for one.
    EXPECT_EQ(reading.command.run.has_value(), !c.list);
    EXPECT_EQ(reading.command.exitStatus, kCompleted);
    EXPECT_EQ(reading.out + reading.err, "");
  }
}

TEST(CommandLine, HelpAndVersionAreAnsweredOnStandardOutput) {
  for (const FrontEnd* program : {&kWithReal, &kWithoutReal}) {
    const std::string name = program->name;
    // The first argument that settles the matter wins. Here --help comes before --bogus, so the
    // unknown argument is not refused, and the folder already read does not lead to a run. In the
    // refusals below --bogus comes first and --help no longer helps.
    Reading help = Read(*program, {"--prefix", "/p", "--help", "--bogus"});
    EXPECT_FALSE(help.command.run.has_value());
    EXPECT_EQ(help.command.exitStatus, kCompleted);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // output begins with the text.
    EXPECT_EQ(help.out.rfind("Usage: " + name + " " + program->synopsis + "\n" +
                             program->description, 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--prefix DIR"), std::string::npos);
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    EXPECT_EQ(help.out.find("--real") != std::string::npos, program->takesReal) << help.out;
    // The line break and the spaces around --list pick out its own row among the options, not a
    // mention of it elsewhere in the help.
    EXPECT_EQ(help.out.find("\n  --list ") != std::string::npos, program->takesListAndJson);
    EXPECT_NE(help.out.find("~/.cxoffice/*"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");

    Reading version = Read(*program, {"--version"});
    EXPECT_FALSE(version.command.run.has_value());
    EXPECT_EQ(version.command.exitStatus, kCompleted);
    EXPECT_EQ(version.out, name + " " + kVersion + "\n");
    EXPECT_EQ(version.err, "");
  }
}

// Shared by four refusals: --list together with --real, --prefix, --drive or --image. The answer
// is the same whether --list comes before or after the other option.
constexpr char kListTakesNoMachine[] =
    "clean: --list looks in every place itself and cleans nothing; it takes no --real, "
    "--prefix, --drive or --image";

// A refused command line changes nothing: the program ends before it looks
// at any prefix, saying why and how to call it.
TEST(CommandLine, RefusalsSayWhyOnStandardError) {
  // The reason is the whole first line of the message, starting with the name of the program that
  // refuses.
  struct Case {
    const FrontEnd* program;
    std::vector<const char*> arguments;
    std::string why;
  };
  const Case cases[] = {
      {&kWithReal, {"--bogus", "--help"}, "clean: unknown argument '--bogus'"},
      {&kWithReal, {"-real"}, "clean: unknown argument '-real'"},
      {&kWithoutReal, {"--real"}, "wizard: unknown argument '--real'"},
      {&kWithReal, {"--real", "--prefix"}, "clean: --prefix needs a folder"},
      // An unset variable in a script must not turn into the default prefix.
      {&kWithReal, {"--real", "--prefix", ""}, "clean: --prefix needs a folder"},
      {&kWithoutReal, {"--list"}, "wizard: unknown argument '--list'"},
      {&kWithoutReal, {"--json"}, "wizard: unknown argument '--json'"},
      {&kWithReal, {"--list", "--real"}, kListTakesNoMachine},
      {&kWithReal, {"--prefix", "/p", "--list"}, kListTakesNoMachine},
      {&kWithReal, {"--list", "--drive", "/d"}, kListTakesNoMachine},
      {&kWithReal, {"--list", "--image", "/i.vdi"}, kListTakesNoMachine},
      {&kWithoutReal, {"--image", "/i.vdi", "--drive", "/d"},
       "wizard: --prefix, --drive and --image each name a machine; give one"},
      {&kWithReal, {"--drive", "/d", "--partition", "2"},
       "clean: --partition is for a disk image (--image FILE)"},
      {&kWithReal, {"--image", "/i.vdi", "--partition", "5"},
       "clean: --partition needs a number from 1 to 4"},
      {&kWithReal, {"--image", "/i.vdi", "--partition"},
       "clean: --partition needs a number from 1 to 4"},
  };
  for (const Case& c : cases) {
    Reading reading = Read(*c.program, c.arguments);
    EXPECT_FALSE(reading.command.run.has_value()) << c.why;
    EXPECT_EQ(reading.command.exitStatus, kNothingDone);
    EXPECT_EQ(reading.out, "");
    // The reason must open the error output and the usage must follow on the next line; what comes
    // after the program's name there is not compared. Standard output stays empty, so a script
    // that reads it gets no usage text.
    EXPECT_EQ(reading.err.rfind(c.why + "\nUsage: " + c.program->name, 0), 0u) << reading.err;
  }
}

}  // namespace
