// quorel-clean's JSON, as a script gets it: of a test run, a real run, a
// refused run and the list of installations, each checked against its
// documented schema (docs/json/) and against the text the same run prints.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "JsonSchema.h"
#include "support/ReportItemReader.h"
#include "support/DemoMachines.h"
#include "support/TempFolder.h"

using nlohmann::json;

namespace {

struct JsonRun {
  int status;
  json document;
  std::vector<std::string> err;
};

JsonRun RunForJson(const std::vector<std::string>& arguments) {
  const CommandResult result = RunQuorelClean(arguments);
  std::string out;
  for (const std::string& line : result.out) out += line + '\n';
  return {result.status, json::parse(out), result.err};
}

void ExpectConforms(const std::string& schema, const json& document) {
  const std::vector<std::string> problems = SchemaProblems(LoadSchema(schema), document);
  for (const std::string& problem : problems) ADD_FAILURE() << schema << ": " << problem;
}

// The items of the text report that the same run prints without --json.
json ItemsOfTextRun(const std::vector<std::string>& arguments, bool realRun) {
  ReportItems items(realRun);
  for (const std::string& line : RunQuorelClean(arguments).out) items.Read(line);
  json listed = json::array();
  for (const ReportItem& item : items.Items())
    listed.push_back({{"section", item.section}, {"kind", item.kind}, {"path", item.path}, {"done", item.done}});
  return listed;
}

// The checker finds what breaks a schema, so that a document that passes it
// does conform.
TEST(JsonSchema, FindsWhatBreaksTheSchema) {
  const json good = {{"format", "quorel-clean run"}, {"version", 1},
                     {"machine", {{"kind", "wine-prefix"}, {"folder", "/p"}, {"user", ""}}},
                     {"mode", "test"}, {"exit_status", 0}, {"changed", false}, {"errors", json::array()},
                     {"items", {{{"section", "S"}, {"kind", "key"}, {"path", "P"}, {"done", false}}}}};
  EXPECT_TRUE(SchemaProblems(LoadSchema("run.schema.json"), good).empty());
  struct Case {
    const char* member;  // a JSON pointer
    json value;          // null: remove the member
  };
  const Case cases[] = {
      {"/version", 2},           {"/changed", nullptr},     {"/mode", "dry"},
      {"/items/0/kind", "keys"}, {"/items/0/done", "no"},   {"/machine/kind", "wine"},
      {"/exit_status", 3},       {"/errors/0", 5},          {"/extra", true},
  };
  for (const Case& c : cases) {
    json bad = good;
    const json::json_pointer where(c.member);
    if (c.value.is_null())
      bad.erase(where.back());
    else
      bad[where] = c.value;
    EXPECT_FALSE(SchemaProblems(LoadSchema("run.schema.json"), bad).empty()) << c.member;
  }
}

TEST(QuorelCleanJson, TestRunThenRealRun) {
  TempFolder scratch;
  const std::string prefix = (scratch.Folder() / "prefix").string();
  MakeDemoPrefix(prefix);

  JsonRun test = RunForJson({"--prefix", prefix, "--json"});
  EXPECT_EQ(test.status, 0);
  EXPECT_TRUE(test.err.empty());
  ExpectConforms("run.schema.json", test.document);
  EXPECT_EQ(test.document["machine"], json({{"kind", "wine-prefix"}, {"folder", prefix}, {"user", ""}}));
  EXPECT_EQ(test.document["mode"], "test");
  EXPECT_EQ(test.document["changed"], false);
  EXPECT_EQ(test.document["items"], ItemsOfTextRun({"--prefix", prefix}, false));
  EXPECT_EQ(test.document["items"].size(), 71u);  // 66 traces and 5 folders

  JsonRun real = RunForJson({"--real", "--json", "--prefix", prefix});
  EXPECT_EQ(real.status, 0);
  ExpectConforms("run.schema.json", real.document);
  EXPECT_EQ(real.document["mode"], "real");
  EXPECT_EQ(real.document["changed"], true);
  // Traces are done; of folders, those the test run named (their parents
  // may stay).
  for (const json& item : real.document["items"]) {
    if (item["kind"] != "folder") {
      EXPECT_EQ(item["done"], true) << item;
    }
  }
  for (const json& folder : test.document["items"]) {
    if (folder["kind"] != "folder") continue;
    json done = folder;
    done["done"] = true;
    EXPECT_NE(std::find(real.document["items"].begin(), real.document["items"].end(), done),
              real.document["items"].end()) << folder;
  }

  // What is gone is gone: a script sees that nothing changed the second time.
  JsonRun again = RunForJson({"--real", "--json", "--prefix", prefix});
  ExpectConforms("run.schema.json", again.document);
  EXPECT_EQ(again.document["changed"], false);
  EXPECT_EQ(again.document["items"], json::array());
}

TEST(QuorelCleanJson, Windows9xDrive) {
  TempFolder scratch;
  const std::string drive = (scratch.Folder() / "drive").string();
  MakeDemoDrive(drive);
  JsonRun test = RunForJson({"--json", "--drive", drive});
  EXPECT_EQ(test.status, 0);
  ExpectConforms("run.schema.json", test.document);
  EXPECT_EQ(test.document["machine"], json({{"kind", "win9x-drive"}, {"folder", drive}, {"user", ""}}));
  EXPECT_EQ(test.document["items"], ItemsOfTextRun({"--drive", drive}, false));
}

// A run that cannot start exits with 2 as before, and still answers in JSON.
TEST(QuorelCleanJson, RefusedRun) {
  TempFolder scratch;
  const std::string missing = (scratch.Folder() / "no prefix").string();
  JsonRun refused = RunForJson({"--json", "--real", "--prefix", missing});
  EXPECT_EQ(refused.status, 2);
  ExpectConforms("run.schema.json", refused.document);
  EXPECT_EQ(refused.document["exit_status"], 2);
  EXPECT_EQ(refused.document["changed"], false);
  ASSERT_EQ(refused.document["errors"].size(), 1u);
  EXPECT_NE(refused.document["errors"][0].get<std::string>().find(missing), std::string::npos);
  ASSERT_EQ(refused.err.size(), 1u);
  EXPECT_EQ(refused.err[0], "quorel-clean: " + refused.document["errors"][0].get<std::string>());
}

// --list in a home of its own: the managers' prefixes and their traces, for
// people and for scripts. The mount table is the machine's; its drives, if
// any, come after the prefixes.
class QuorelCleanList : public ::testing::Test {
 protected:
  QuorelCleanList() {
    for (const char* name : {"HOME", "WINEPREFIX", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
      if (const char* value = getenv(name)) saved_.emplace_back(name, value);
    setenv("HOME", (home_.Folder()).c_str(), 1);
    for (const char* name : {"WINEPREFIX", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) unsetenv(name);
  }
  ~QuorelCleanList() override {
    for (const char* name : {"HOME", "WINEPREFIX", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }

  // A Bottles bottle, a Lutris game's prefix and a Steam game's, and no ~/.wine.
  void AddThreePrefixes() {
    MakeDemoPrefix(home_.Folder() / ".local/share/bottles/bottles/Office");
    MakeDemoPrefix(home_.Folder() / "Games/quorel-phone");
    home_.AddFile(".config/lutris/games/quorel-phone-1700000000.yml",
                  "game:\n  prefix: " + (home_.Folder() / "Games/quorel-phone").string() + "\n");
    MakeDemoPrefix(home_.Folder() / ".local/share/Steam/steamapps/compatdata/220/pfx");
    // The demo prefixes' menu entries are in homes of their own, so the
    // user's (this one) has none of them: each prefix counts its menu records
    // but not their files (56 traces, not the golden report's 66).
    setenv("HOME", home_.Folder().c_str(), 1);
  }

  TempFolder home_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(QuorelCleanList, ForScripts) {
  AddThreePrefixes();
  JsonRun listed = RunForJson({"--list", "--json"});
  EXPECT_EQ(listed.status, 0);
  ExpectConforms("list.schema.json", listed.document);
  const json& found = listed.document["installations"];
  ASSERT_GE(found.size(), 3u);
  const std::string home = home_.Folder().string();
  const json expected[] = {
      {{"name", "Office"}, {"kind", "bottles"}, {"machine", "wine-prefix"},
       {"folder", home + "/.local/share/bottles/bottles/Office"}, {"user", ""}, {"traces", 56},
       {"problem", nullptr}},
      {{"name", "quorel-phone"}, {"kind", "lutris"}, {"machine", "wine-prefix"},
       {"folder", home + "/Games/quorel-phone"}, {"user", ""}, {"traces", 56}, {"problem", nullptr}},
      {{"name", "Steam app 220"}, {"kind", "steam"}, {"machine", "wine-prefix"},
       {"folder", home + "/.local/share/Steam/steamapps/compatdata/220/pfx"}, {"user", ""},
       {"traces", 56}, {"problem", nullptr}},
  };
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(found[i], expected[i]);
  for (size_t i = 3; i < found.size(); ++i) EXPECT_EQ(found[i]["kind"], "win9x-drive");
}

TEST_F(QuorelCleanList, ForPeople) {
  AddThreePrefixes();
  const CommandResult listed = RunQuorelClean({"--list"});
  EXPECT_EQ(listed.status, 0);
  ASSERT_GE(listed.out.size(), 4u);
  EXPECT_EQ(listed.out[0].rfind("NAME", 0), 0u) << listed.out[0];
  const std::string home = home_.Folder().string();
  const std::string rows[][2] = {{"Office", "/.local/share/bottles/bottles/Office"},
                                 {"quorel-phone", "/Games/quorel-phone"},
                                 {"Steam app 220", "/.local/share/Steam/steamapps/compatdata/220/pfx"}};
  for (size_t i = 0; i < 3; ++i) {
    const std::string& row = listed.out[i + 1];
    EXPECT_EQ(row.rfind(rows[i][0] + " ", 0), 0u) << row;
    EXPECT_NE(row.find(" 56  " + home + rows[i][1]), std::string::npos) << row;
  }
}

TEST_F(QuorelCleanList, NothingFoundIsNoError) {
  const CommandResult listed = RunQuorelClean({"--list"});
  EXPECT_EQ(listed.status, 0);
  ASSERT_FALSE(listed.out.empty());
  // Unless the machine has a Windows 9x drive mounted.
  if (listed.out[0].rfind("NAME", 0) != 0) {
    EXPECT_EQ(listed.out[0], "No Wine prefix or Windows 9x drive was found.");
    EXPECT_NE(std::find(listed.out.begin(), listed.out.end(), "  Wine         $WINEPREFIX, ~/.wine"),
              listed.out.end());
  }
  EXPECT_TRUE(listed.err.empty());
  JsonRun json = RunForJson({"--json", "--list"});
  EXPECT_EQ(json.status, 0);
  ExpectConforms("list.schema.json", json.document);
}

}  // namespace
