#pragma once
// Mark content that many pages draw alike, stored once: pages of the same
// size get the same bar and the same marks, so each distinct content is one
// stream object that every page needing it refers to, and a shape a mark
// draws many times is one Form XObject placed where it shows. Memory grows
// with the number of distinct contents, not with the number of pages.

#include <functional>
#include <string>
#include <unordered_map>

#include "cos/document/document.h"
#include "cos/objects/object.h"
#include "errors/result.h"
#include "pdf/geometry/rectangle.h"

namespace ops {

// A Form XObject: content in its own space, clipped to `bbox`, drawing
// with the named `resources` and the graphics state of whoever draws it
// (colour, line width), so one form serves every colour.
struct FormContent {
  std::string content;
  corvel::pdf::Rectangle bbox;
  corvel::cos::Dictionary resources;
};

class SharedContent {
 public:
  using Make = std::function<corvel::Result<std::string>()>;
  using MakeForm = std::function<corvel::Result<FormContent>()>;

  // The stream made of `content`, stored the first time it is asked for.
  [[nodiscard]] corvel::Result<corvel::cos::Id> stream(corvel::cos::Document& doc,
                                                       const std::string& content);
  // The stream for `key`: `make` writes its content the first time the key
  // is asked for; a key must stand for one content only.
  [[nodiscard]] corvel::Result<corvel::cos::Id> stream(corvel::cos::Document& doc,
                                                       const std::string& key, const Make& make);
  // The form for `key`, made by `make` the first time (`make` may ask for
  // other forms); a key must stand for one form only.
  [[nodiscard]] corvel::Result<corvel::cos::Id> form(corvel::cos::Document& doc,
                                                     const std::string& key, const MakeForm& make);

 private:
  std::unordered_map<std::string, corvel::cos::Id> ids_;
  std::unordered_map<std::string, corvel::cos::Id> forms_;
};

}  // namespace ops
