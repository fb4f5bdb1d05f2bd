// How a run goes, as its callers name it.
#ifndef QUOREL_ENGINE_RUN_MODE_H_
#define QUOREL_ENGINE_RUN_MODE_H_

// A test run reports what a real run would remove and changes nothing.
enum class RunMode { kTest, kReal };

// Whether a real run removes an installed copy's data files, or keeps them.
enum class DataFiles { kRemove, kKeep };

#endif  // QUOREL_ENGINE_RUN_MODE_H_
