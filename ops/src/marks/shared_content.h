#pragma once
// Mark content that many pages draw alike, stored once: pages of the same
// size get the same bar and the same marks, so each distinct content is one
// stream object that every page needing it refers to. Memory grows with the
// number of distinct contents, not with the number of pages.

#include <functional>
#include <string>
#include <unordered_map>

#include "cos/document/document.h"
#include "cos/objects/object.h"
#include "errors/result.h"

namespace ops {

class SharedContent {
 public:
  using Make = std::function<corvel::Result<std::string>()>;

  // The stream made of `content`, stored the first time it is asked for.
  [[nodiscard]] corvel::Result<corvel::cos::Id> stream(corvel::cos::Document& doc,
                                                       const std::string& content);
  // The stream for `key`: `make` writes its content the first time the key
  // is asked for; a key must stand for one content only.
  [[nodiscard]] corvel::Result<corvel::cos::Id> stream(corvel::cos::Document& doc,
                                                       const std::string& key, const Make& make);

 private:
  std::unordered_map<std::string, corvel::cos::Id> ids_;
};

}  // namespace ops
