#pragma once
// The options of a change at a key path (see cos/mutation/path_mutate.h).

namespace corvel::cos {

struct MutateOptions {
  // Missing keys are created, and values in the way that cannot hold keys
  // are replaced by empty dictionaries.
  bool create = false;
  // Objects are written back with update_object_once: the first change of
  // an object within one update scope wins.
  bool update = false;
  // Dictionaries that `create` makes for keys below them become new
  // indirect objects.
  bool indirect = false;
};

}  // namespace corvel::cos
