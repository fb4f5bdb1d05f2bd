// quorel-cleanup: the Quorel Clean Up Utility's wizard.
//
//   quorel-cleanup [--prefix DIR | --drive DIR [--user NAME]
//                   | --image FILE [--partition N] [--user NAME]] | --help | --version
#include <QApplication>
#include <QIcon>
#include <iostream>

#include "running/CommandLine.h"
#include "wizard/ProgramEntry.h"

namespace {

constexpr FrontEnd kQuorelCleanup = {
    "quorel-cleanup",
    "[--prefix DIR | --drive DIR [--user NAME]\n"
    "                      | --image FILE [--partition N] [--user NAME]]",
    "Opens the wizard that removes every trace of the Quorel application and its\n"
    "drivers from a Wine prefix or a Windows 95/98/Me drive C:. With Test Only\n"
    "checked it makes a test run, which reports what a real run would remove and\n"
    "changes nothing.\n",
    false, false};

}  // namespace

int main(int argc, char* argv[]) {
  // Read before Qt starts, so that --help and --version need no display.
  const CommandLine command = ReadCommandLine(kQuorelCleanup, argc, argv, std::cout, std::cerr);
  if (!command.run) return command.exitStatus;
  // Qt gets no arguments: a folder named like one of its options is ours.
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  // The installed menu entry and icon (see packaging/) name the window's program.
  QGuiApplication::setDesktopFileName("quorel-cleanup");
  QApplication::setWindowIcon(QIcon::fromTheme("quorel-cleanup"));
  return RunProgram(*command.run, ThisProcessEnvironment());
}
