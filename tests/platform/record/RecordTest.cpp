// The undo record's text: what is written reads back the same, a record
// edited or cut short is refused with a message that says where and why, and
// removed.reg is what regedit imports.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "PlatformError.h"
#include "support/FailingFileSystem.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "record/RecordReader.h"
#include "record/RecordWriter.h"
#include "record/RegeditFile.h"

namespace fs = std::filesystem;

namespace {

// Names and data that the text must carry exactly: spaces, "%", "\", "-",
// NULs, bytes and code units outside ASCII, an empty name.
KeyContent AwkwardKey() {
  KeyContent key{u"Dev 1%\\x", false, {}, {}};
  key.values = {{u"", REG_SZ, StringData(u"C:\\Program Files\\J\u00fcrgen")},
                {u"-", REG_BINARY, std::string("\0\x01\xff", 3)},
                {u"\u6f22\u5b57", REG_DWORD, std::string("\x64\0\0\0", 4)},
                {u"empty", REG_NONE, ""}};
  key.subKeys = {{u"Child", false, {{u"Left", REG_DWORD, std::string(4, '\0')}}, {}},
                 {u"Link", true, {{u"SymbolicLinkValue", REG_LINK, StringData(u"\\Registry")}}, {}}};
  key.subKeys[0].subKeys = {{u"Grandchild", false, {}, {}}};
  return key;
}

// A record of every kind of entry, as a run that completed writes it.
UndoRecord WriteFullRecord(const fs::path& folder) {
  UndoRecord header;
  header.kind = "win9x";
  header.machineFolder = "/mnt/drive c";
  header.time = 1700000000;
  header.codePage = 932;
  RecordWriter writer(folder.string(), header, FileSystem::Host());

  Removal key(Removal::Kind::kKey);
  key.hive = "HKEY_LOCAL_MACHINE";
  key.keyPath = {u"Enum", u"Root", u"Dev 1%\\x"};
  key.key = AwkwardKey();
  Removal value(Removal::Kind::kValue);
  value.hive = "HKEY_CURRENT_USER";
  value.keyPath = {u"Software", u"Quorel"};
  value.value = {u"Quorel App Key", REG_SZ, StringData(u"QuorelApp1")};
  Removal file(Removal::Kind::kFile);
  file.place = kDrivePlace;
  file.path = "Program Files/Quorel/read me.txt";
  file.facts = {EntryFacts::Type::kFile, 0640, 1000, 1000, -5, 4, 99, "files/C/x", "", "README~2.TXT"};
  Removal folderRemoved(Removal::Kind::kFolder);
  folderRemoved.place = kDrivePlace;
  folderRemoved.path = "Program Files/Quorel";
  folderRemoved.facts.type = EntryFacts::Type::kFolder;
  folderRemoved.facts.mode = 0755;
  Removal rename(Removal::Kind::kRename);
  rename.place = kDrivePlace;
  rename.path = "WINDOWS/INF/DRVIDX.BIN";
  rename.newPath = "WINDOWS/INF/DRVIDX.OLD";

  writer.BeginPlan();
  for (const Removal* removal : {&key, &value, &file, &rename}) writer.Planned(*removal);
  writer.EndPlan();
  writer.FolderTime({kDrivePlace, "", 123});
  writer.Begun(file);
  writer.Done(true);
  writer.Begun(rename);
  writer.Done(false);
  writer.Begun(folderRemoved);
  writer.Done(true);
  // A removal saved knows its place among its siblings; a planned one (and
  // any in a record from before places were kept) does not.
  Removal keySaved = key, valueSaved = value;
  keySaved.position = 2;
  valueSaved.position = 0;
  writer.Saving({keySaved, valueSaved});
  writer.Saved(true, "");
  writer.Ended("Invalid data type for 'Path'");
  writer.Flush();

  header.plan = {key, value, file, rename};
  for (Removal* removal : {&file, &rename, &folderRemoved, &keySaved, &valueSaved})
    header.removals.push_back(*removal);
  header.removals[1].state = Removal::State::kFailed;
  for (size_t i : {0, 2, 3, 4}) header.removals[i].state = Removal::State::kDone;
  header.folderTimes = {{kDrivePlace, "", 123}};
  header.ended = true;
  header.endedBy = "Invalid data type for 'Path'";
  return header;
}

void ExpectSameRemovals(const std::vector<Removal>& read, const std::vector<Removal>& written) {
  ASSERT_EQ(read.size(), written.size());
  for (size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read[i].kind, written[i].kind);
    EXPECT_EQ(read[i].state, written[i].state);
    EXPECT_EQ(read[i].hive, written[i].hive);
    EXPECT_EQ(read[i].keyPath, written[i].keyPath);
    EXPECT_TRUE(read[i].key == written[i].key);
    EXPECT_TRUE(read[i].value == written[i].value);
    EXPECT_EQ(read[i].position, written[i].position);
    EXPECT_EQ(read[i].path, written[i].path);
    EXPECT_EQ(read[i].newPath, written[i].newPath);
    EXPECT_EQ(read[i].facts.mode, written[i].facts.mode);
    EXPECT_EQ(read[i].facts.modified, written[i].facts.modified);
    EXPECT_EQ(read[i].facts.copy, written[i].facts.copy);
    EXPECT_EQ(read[i].facts.shortName, written[i].facts.shortName);
  }
}

TEST(UndoRecord, ReadsBackWhatWasWritten) {
  TempFolder folder;
  const UndoRecord written = WriteFullRecord(folder.Folder() / "record-folder");
  const UndoRecord read = ReadRecord((folder.Folder() / "record-folder").string());
  EXPECT_EQ(read.kind, written.kind);
  EXPECT_EQ(read.machineFolder, written.machineFolder);
  EXPECT_EQ(read.time, written.time);
  EXPECT_EQ(read.codePage, written.codePage);
  ExpectSameRemovals(read.plan, written.plan);
  ExpectSameRemovals(read.removals, written.removals);
  ASSERT_EQ(read.folderTimes.size(), 1u);
  EXPECT_EQ(read.folderTimes[0].modified, 123);
  EXPECT_TRUE(read.ended);
  EXPECT_EQ(read.endedBy, written.endedBy);
  EXPECT_FALSE(read.undoBegun);

  // An undo adds to it, and the lines go on checking.
  RecordWriter more((folder.Folder() / "record-folder").string(), read, FileSystem::Host(), RecordWriter::Append{});
  more.UndoBegun(1700000100);
  more.UndoEnded(1700000101);
  const UndoRecord undone = ReadRecord((folder.Folder() / "record-folder").string());
  EXPECT_TRUE(undone.undoBegun);
  EXPECT_TRUE(undone.undoEnded);
}

// The header of a record of a Wine prefix, and the removal of its file "a",
// for the tests that write a record's lines one by one.
namespace {

UndoRecord SmallHeader() {
  UndoRecord header;
  header.kind = "wine";
  header.machineFolder = "/p";
  return header;
}

Removal FileA() {
  Removal file(Removal::Kind::kFile);
  file.place = kDrivePlace;
  file.path = "a";
  file.facts.copy = "files/C/a";
  return file;
}

}  // namespace

// A run killed part way: what it began and did not finish, and a save whose
// end was not seen, are under way; a save whose list was cut is nothing.
TEST(UndoRecord, AKilledRunLeavesWhatItBeganUnderWay) {
  const std::vector<std::pair<std::string, std::vector<Removal::State>>> cases = {
      {"begin", {Removal::State::kUnderWay}},
      {"saving", {Removal::State::kUnderWay}},
      {"listing", {}},
  };
  for (const auto& [where, states] : cases) {
    SCOPED_TRACE(where);
    TempFolder folder;
    const fs::path path = folder.Folder() / "r";
    const UndoRecord header = SmallHeader();
    const Removal file = FileA();
    {
      RecordWriter writer(path.string(), header, FileSystem::Host());
      writer.BeginPlan();
      writer.EndPlan();
      if (where == "begin") {
        writer.Begun(file);
      } else {
        Removal key(Removal::Kind::kKey);
        key.hive = "HKEY_CURRENT_USER";
        key.keyPath = {u"Software"};
        key.key.name = u"Software";
        writer.Saving({key});
      }
    }
    if (where == "listing") {
      // Cut after the key, before the end of the list.
      std::string text = ReadFile(path / "record");
      text.resize(text.rfind("saving-listed"));
      std::ofstream(path / "record", std::ios::binary | std::ios::trunc) << text;
    }
    const UndoRecord read = ReadRecord(path.string());
    EXPECT_FALSE(read.ended);
    ASSERT_EQ(read.removals.size(), states.size());
    for (size_t i = 0; i < states.size(); ++i) EXPECT_EQ(read.removals[i].state, states[i]);
  }
}

TEST(UndoRecord, AnEditedOrCutRecordIsRefusedSayingWhereAndWhy) {
  TempFolder folder;
  const fs::path path = folder.Folder() / "r";
  WriteFullRecord(path);
  const std::string text = ReadFile(path / "record");
  const size_t secondLine = text.find('\n') + 1;
  const size_t plan = text.find("plan ");
  const size_t fileLine = text.find("\nfile ") + 1;

  struct Edit {
    const char* what;
    std::string text;
    const char* message;
  };
  std::string editedName = text;
  editedName.replace(text.find("read%20me"), 4, "READ");
  std::string dropped = text;
  dropped.erase(fileLine, text.find('\n', fileLine) + 1 - fileLine);
  std::string swapped = text.substr(0, secondLine) + text.substr(text.find('\n', secondLine) + 1,
                                                                 plan - text.find('\n', secondLine) - 1) +
                        text.substr(secondLine, text.find('\n', secondLine) + 1 - secondLine) + text.substr(plan);
  const Edit edits[] = {
      {"a name edited", editedName, "does not check"},
      {"a line dropped", dropped, "does not check"},
      {"two lines swapped", swapped, "does not check"},
      {"cut in the plan", text.substr(0, fileLine), "cut short: its list of what the run was about to remove"},
      {"empty", "", "the record is empty"},
      {"not a record", "REGEDIT4\r\n", "this is no undo record"},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    std::ofstream(path / "record", std::ios::binary | std::ios::trunc) << edit.text;
    try {
      ReadRecord(path.string());
      ADD_FAILURE() << "read";
    } catch (const PlatformError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find((path / "record").string() + ": line "), std::string::npos) << message;
      EXPECT_NE(message.find(edit.message), std::string::npos) << message;
    }
  }
}

// A kill can cut the write of a line at a page's end: the unfinished line is
// not read (what it was to announce never began), and an undo that adds to
// the record writes its lines in its place, so that the record still reads.
TEST(UndoRecord, ALineAKillCutIsNotReadAndLinesAddedReplaceIt) {
  TempFolder folder;
  const fs::path path = folder.Folder() / "r";
  const UndoRecord header = SmallHeader();
  const Removal file = FileA();
  {
    RecordWriter writer(path.string(), header, FileSystem::Host());
    writer.BeginPlan();
    writer.EndPlan();
    writer.Begun(file);
    writer.Done(true);
    writer.Begun(file);
  }
  const std::string whole = ReadFile(path / "record");
  const std::string cut = whole.substr(0, whole.size() - 9);
  std::ofstream(path / "record", std::ios::binary | std::ios::trunc) << cut;

  const UndoRecord read = ReadRecord(path.string());
  ASSERT_EQ(read.removals.size(), 1u);
  EXPECT_EQ(read.removals[0].state, Removal::State::kDone);
  EXPECT_EQ(read.length, cut.rfind('\n') + 1);
  {
    RecordWriter undo(path.string(), read, FileSystem::Host(), RecordWriter::Append{});
    undo.UndoBegun(1);
  }
  const UndoRecord after = ReadRecord(path.string());
  EXPECT_TRUE(after.undoBegun);
  EXPECT_EQ(after.removals.size(), 1u);
  EXPECT_EQ(ReadFile(path / "record").substr(0, read.length), cut.substr(0, read.length));
}

// A file system on which no file can have a second name, as across file
// systems or on vfat, and one step fails.
class FailingNoLinks : public FailingFileSystem {
 public:
  using FailingFileSystem::FailingFileSystem;
  int Link(const std::string&, const std::string&) override {
    errno = EXDEV;
    return -1;
  }
};

// Each step of making a record that fails (a full disk) is an error, up to
// the last of the flush that puts it on the disk, its copy a second name or
// a copy of the bytes.
TEST(UndoRecord, EveryFailedStepOfWritingIsAnError) {
  for (bool links : {true, false}) {
    for (int step = 1;; ++step) {
      SCOPED_TRACE(testing::Message() << (links ? "linked, " : "copied, ") << "step " << step);
      TempFolder folder;
      folder.AddFile("drive/file.txt", "bytes");
      FailingFileSystem linking(step);
      FailingNoLinks copying(step);
      FailingFileSystem& disk = links ? linking : copying;
      UndoRecord header;
      header.kind = "wine";
      bool refused = false;
      try {
        RecordWriter writer((folder.Folder() / "r").string(), header, disk);
        writer.BeginPlan();
        writer.Keep(kDrivePlace, "dir/file.txt", (folder.Folder() / "drive/file.txt").string());
        writer.EndPlan();
        writer.Flush();
      } catch (const PlatformError&) {
        refused = true;
      }
      if (!disk.Failed()) {
        // Past the last step: the record was written; steps were failed.
        EXPECT_FALSE(refused);
        EXPECT_GT(step, 10);
        break;
      }
      EXPECT_TRUE(refused);
    }
  }
}

// Runs that start in the same second on folders of the same name each get a
// folder of their own, whoever makes theirs first.
TEST(UndoRecord, ANameAnotherRunTookGetsANumber) {
  TempFolder folder;
  const std::string name = (folder.Folder() / "2025-01-31_21-48-31_wine_prefix").string();
  UndoRecord header;
  header.kind = "wine";
  RecordWriter first(name, header, FileSystem::Host());
  RecordWriter second(name, header, FileSystem::Host());
  RecordWriter third(name, header, FileSystem::Host());
  EXPECT_EQ(first.Folder(), name);
  EXPECT_EQ(second.Folder(), name + "_2");
  EXPECT_EQ(third.Folder(), name + "_3");
  for (const RecordWriter* writer : {&first, &second, &third})
    EXPECT_TRUE(fs::is_regular_file(writer->Folder() + "/record")) << writer->Folder();
}

// A file system on which no file can have a second name, as across file
// systems or on vfat.
class NoLinks : public FileSystem {
 public:
  int Link(const std::string&, const std::string&) override {
    errno = EXDEV;
    return -1;
  }
};

// A removed file's bytes outlive its removal: kept by a second name where the
// record is on its file system, else by a copy; the record's facts are the
// same either way, and a second file of the same path gets a name of its own.
TEST(UndoRecord, KeepsAFilesBytesByALinkOrElseACopy) {
  NoLinks noLinks;
  for (const bool linked : {true, false}) {
    SCOPED_TRACE(linked ? "linked" : "copied");
    TempFolder folder;
    folder.AddFile("drive/file.txt", std::string("bytes\0kept", 11));
    const fs::path file = folder.Folder() / "drive/file.txt";
    UndoRecord header;
    header.kind = "wine";
    RecordWriter writer((folder.Folder() / "r").string(), header, linked ? FileSystem::Host() : noLinks);
    const EntryFacts facts = writer.Keep(kDrivePlace, "file.txt", file.string());
    const fs::path copy = folder.Folder() / "r" / facts.copy;
    EXPECT_EQ(facts.copy, "files/C/file.txt");
    EXPECT_EQ(facts.size, 11u);
    EXPECT_EQ(facts.hash, ContentHash(std::string("bytes\0kept", 11)));
    EXPECT_EQ(fs::equivalent(copy, file), linked);
    fs::remove(file);
    EXPECT_EQ(ReadFile(copy), std::string("bytes\0kept", 11));

    folder.AddFile("drive/file.txt", "second");
    EXPECT_EQ(writer.Keep(kDrivePlace, "file.txt", file.string()).copy, "files/C/file.txt.~2");
    EXPECT_EQ(ReadFile(copy), std::string("bytes\0kept", 11));
  }
}

// What is no regular file is refused, and opening it does not block.
TEST(UndoRecord, RefusesToKeepAFifo) {
  TempFolder folder;
  const fs::path fifo = folder.Folder() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  UndoRecord header;
  header.kind = "wine";
  RecordWriter writer((folder.Folder() / "r").string(), header, FileSystem::Host());
  EXPECT_THROW(writer.Keep(kDrivePlace, "fifo", fifo.string()), PlatformError);
}

TEST(RegeditFile, IsWhatRegeditImports) {
  Removal key(Removal::Kind::kKey);
  key.hive = "HKEY_LOCAL_MACHINE";
  key.keyPath = {u"Enum", u"Root", u"Modem", u"0000"};
  key.key = {u"0000", false,
             {{u"DeviceDesc", REG_SZ, StringData(u"Ostrel \"Wavecrest\" J\u00fcrgen")},
              {u"Driver", REG_SZ, StringData(u"Modem\\0000")},
              {u"", REG_DWORD, std::string("\x64\0\0\0", 4)},
              {u"Path", REG_EXPAND_SZ, StringData(u"%SystemRoot%")},
              {u"Blob", REG_BINARY, std::string(30, '\xab')},
              {u"Odd", REG_SZ, std::string("a\0b\0", 4)}},
             {{u"Link", true, {}, {}}, {u"Sub", false, {}, {}}}};
  Removal value(Removal::Kind::kValue);
  value.hive = "HKEY_CURRENT_USER";
  value.keyPath = {u"Software", u"Quorel"};
  value.value = {u"\u0416", REG_SZ, StringData(u"x")};

  EXPECT_EQ(RegeditFile({key, value}, CodePage(1252), false),
            "REGEDIT4\r\n"
            "\r\n[HKEY_LOCAL_MACHINE\\Enum\\Root\\Modem\\0000]\r\n"
            "\"DeviceDesc\"=\"Ostrel \\\"Wavecrest\\\" J\xfcrgen\"\r\n"
            "\"Driver\"=\"Modem\\\\0000\"\r\n"
            "@=dword:00000064\r\n"
            "\"Path\"=hex(2):25,53,79,73,74,65,6d,52,6f,6f,74,25,00\r\n"
            "\"Blob\"=hex:ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,\\\r\n"
            "  ab,ab,ab,ab,ab,ab,ab,ab,ab\r\n"
            "\"Odd\"=hex(1):61,00,62,00\r\n"
            "; HKEY_LOCAL_MACHINE\\Enum\\Root\\Modem\\0000\\Link is a symbolic link, which regedit "
            "cannot make; quorel-clean --undo puts it back\r\n"
            "\r\n[HKEY_LOCAL_MACHINE\\Enum\\Root\\Modem\\0000\\Sub]\r\n"
            "\r\n[HKEY_CURRENT_USER\\Software\\Quorel]\r\n"
            "; HKEY_CURRENT_USER\\Software\\Quorel: a value whose name code page 1252 cannot hold; "
            "quorel-clean --undo puts it back\r\n"
            "\r\n");
  // On Windows 9x a REG_SZ that is no plain string goes in the file's bytes;
  // in code page 932 the name is text.
  const std::string shiftJis = RegeditFile({value}, CodePage(932), true);
  EXPECT_NE(shiftJis.find("\"\x84\x47\"=\"x\"\r\n"), std::string::npos) << shiftJis;
}

}  // namespace
