#pragma once
// The changed objects that a new file needs: those its trailer reaches,
// directly or through other changed objects. A document built in memory
// may hold objects that nothing refers to any more (a placeholder page that
// an import replaced, a resource dropped by a later edit); a whole new file
// leaves them out.

#include <vector>

#include "cos/objects/object.h"
#include "cos/store/object_cache.h"

namespace corvel::cos {

// Of `ids` (the changed objects, sorted), those reachable from the trailer,
// in the same order. A reference to a number the cache does not hold as
// changed, or to another generation, leads nowhere.
[[nodiscard]] std::vector<Id> reachable_changed_ids(const ObjectCache& cache,
                                                    const Dictionary& trailer,
                                                    const std::vector<Id>& ids);

}  // namespace corvel::cos
