/*
 * Prints the finding to standard error and aborts, which libFuzzer reports as a crash.
 */
#include "Require.h"

#include <cstdlib>
#include <iostream>

void Require(bool condition, const std::string& what) {
  if (condition) return;
  std::cerr << "FINDING: " << what << "\n";
  std::abort();
}
