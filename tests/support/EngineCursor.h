// EngineCursor gives a test the registry accessor a TRegClean's removal
// operations work through: its root and current key are where RemoveKey and
// RemoveValue act, as the passes of a run leave them.
#ifndef QUOREL_TESTS_SUPPORT_ENGINE_CURSOR_H_
#define QUOREL_TESTS_SUPPORT_ENGINE_CURSOR_H_

#include "engine/CleanUpObj.h"

class EngineCursor {
 public:
  static TRegistry& Of(TRegClean& engine) { return *engine.FRegistry; }
};

#endif  // QUOREL_TESTS_SUPPORT_ENGINE_CURSOR_H_
