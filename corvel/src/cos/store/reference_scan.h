#pragma once
// Every reference in a file's bytes, read from start to end, the objects
// no cross-reference section lists and those of older updates included: an
// update keeps all of them in the file. The data of streams are skipped:
// where a direct /Length leads to "endstream" they are not even read,
// otherwise up to the next "endstream" or "endobj". The data of object
// streams are compressed here; the document reads their members' references
// after decoding them.

#include "bytes/seekable_source.h"
#include "cos/store/referenced_numbers.h"
#include "errors/result.h"

namespace corvel::cos {

// Notes every number `source` refers to in `found`; fails only when the
// source cannot be read.
Result<void> scan_references(SeekableSource& source, ReferencedNumbers& found);

}  // namespace corvel::cos
