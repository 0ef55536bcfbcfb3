// Test helper: prints a document's cross-reference entries in the form of
// `qpdf --show-xref` and every listed object as JSON, so that a script can
// compare both with qpdf's view of the same file.
//
//   corvel_store_dump xref FILE
//   corvel_store_dump objects FILE

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cos/document/document.h"
#include "cos/document/listed_objects.h"

namespace {

using namespace corvel::cos;

// The cast to unsigned char matters: where char is signed, a byte such as 0xE9 would be negative
// and its shifted value would index before the digits. With the cast it gives 14 and 9, so "e9".
std::string hex(std::string_view bytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  for (char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Seventeen significant digits are enough to bring every double back to the same value, so a
// script can compare numbers exactly. A whole number has no decimal point: 1.0 prints as "1",
// while 0.1 prints as "0.10000000000000001".
std::string number(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", value);
  return buf;
}

// Names, strings and references as tagged objects; dictionary keys in hex.
// Explicit stack: nesting depth comes from the file.
void write_json(const Object& root, std::string& out) {
  // One piece of pending output. A null object stands for closing text alone. The pointers lead
  // into the root object, which must stay alive and unchanged until the stack is empty.
  struct Item {
    const Object* object;
    std::string prefix;
    std::string suffix;
  };
  std::vector<Item> stack{{&root, "", ""}};
  while (!stack.empty()) {
    // Moved out before the pop because the pushes further down may reallocate the stack, and a
    // reference into it would then dangle.
    Item item = std::move(stack.back());
    stack.pop_back();
    out += item.prefix;
    if (item.object == nullptr) {
      out += item.suffix;
      continue;
    }
    const Object& o = *item.object;
    std::vector<Item> children;
    const Dictionary* dict = o.as_dictionary();
    // A stream is written through its dictionary only; its data do not appear in the output.
    if (const Stream* stream = o.as_stream()) dict = &stream->dictionary;
    if (const Name* name = o.as_name()) {
      out += "{\"n\":\"" + hex(name->as_bytes()) + "\"}";
    } else if (const std::string* s = o.as_string_bytes()) {
      out += "{\"s\":\"" + hex(*s) + "\"}";
    } else if (auto n = o.as_number()) {
      out += number(*n);
    } else if (auto b = o.as_bool()) {
      out += *b ? "true" : "false";
    } else if (auto r = o.as_ref()) {
      out += "{\"r\":\"" + r->to_string() + "\"}";
    } else if (const Array* array = o.as_array()) {
      out += "[";
      for (std::size_t i = 0; i < array->size(); ++i)
        children.push_back({&(*array)[i], i ? "," : "", ""});
      children.push_back({nullptr, "", "]"});
    } else if (dict != nullptr) {
      // Both forms open two braces, so the same "}}" closes a stream and a plain dictionary.
      out += o.as_stream() != nullptr ? "{\"stream\":{" : "{\"d\":{";
      bool first = true;
      for (const auto& [key, value] : *dict) {
        children.push_back(
            {&value, std::string(first ? "" : ",") + "\"" + hex(key.as_bytes()) + "\":", ""});
        first = false;
      }
      children.push_back({nullptr, "", "}}"});
    } else {
      out += "null";
    }
    out += item.suffix;
    // Pushed in reverse, so that the first child is on top and the closing text lies below all of
    // them. For [1 2] the stack gets "]", then 2 with its comma, then 1, and the output is
    // "[1,2]". A nested child is written out completely before its next sibling is popped.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(std::move(*it));
  }
}

int dump_xref(Document& doc) {
  for_each_listed_object(doc, [&](Id id) {
    const XrefEntry entry = doc.find_xref(id.index);
    std::cout << id.index << "/" << id.generation << ": ";
    if (const auto* at = std::get_if<XrefOffset>(&entry)) {
      std::cout << "uncompressed; offset = " << at->offset << "\n";
    } else if (const auto* in = std::get_if<XrefCompressed>(&entry)) {
      std::cout << "compressed; stream = " << in->stream << ", index = " << in->index << "\n";
    }
    return true;
  });
  return 0;
}

// Builds the whole text before printing it. After a read error the objects gathered so far and the
// trailer are still printed, and the exit code 1 tells the caller that the list is not complete.
int dump_objects(Document& doc) {
  std::string out = "{";
  bool first = true;
  // Kept outside the callback because the callback's own result does not reach the exit code.
  bool failed = false;
  for_each_listed_object(doc, [&](Id id) {
    auto object = doc.get_object(id);
    if (!object) {
      std::cerr << "error reading " << id.to_string() << ": " << object.error().render() << "\n";
      failed = true;
      return false;
    }
    out += std::string(first ? "" : ",") + "\n\"" + id.to_string() + "\":";
    write_json(*object, out);
    first = false;
    return true;
  });
  out += ",\n\"trailer\":";
  write_json(Object(doc.trailer()), out);
  out += "}\n";
  std::cout << out;
  return failed ? 1 : 0;
}

}  // namespace

// Exit codes: 2 for a wrong number of arguments, 1 if the document does not open or an object
// cannot be read, otherwise 0. Messages go to the error stream, so the standard output holds
// nothing but the dump.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: corvel_store_dump xref|objects FILE\n";
    return 2;
  }
  auto doc = Document::open(argv[2]);
  if (!doc) {
    std::cerr << "error: " << doc.error().render() << "\n";
    return 1;
  }
  return std::string(argv[1]) == "xref" ? dump_xref(*doc) : dump_objects(*doc);
}
