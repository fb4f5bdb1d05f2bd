// How a fuzz target reports a finding that is no crash.
#ifndef QUOREL_FUZZ_REQUIRE_H_
#define QUOREL_FUZZ_REQUIRE_H_

#include <string>

// Ends the fuzz run with `what` as its finding unless `condition` holds.
void Require(bool condition, const std::string& what);

#endif  // QUOREL_FUZZ_REQUIRE_H_
