// quorel-cleanup: the Quorel Clean Up Utility's wizard.
#include <QApplication>

#include "ProgramEntry.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  return RunProgram();
}
