/*
 * Points at an object's members without copying, so the object must outlive the list.
 */
#include "steps/json_record.h"

namespace ops {

MemberList members_of(const JsonValue& object) {
  MemberList out;
  out.reserve(object.members.size());
  for (const JsonMember& m : object.members) out.push_back(&m);
  return out;
}

}  // namespace ops
