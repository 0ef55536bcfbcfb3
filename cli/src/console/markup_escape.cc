/*
 * Maps one character to its reference through a switch; on false the caller must append the
 * character itself, as escape_html does.
 */
#include "console/markup_escape.h"

namespace cli {

bool append_markup_reference(std::string& out, char c, std::string_view apostrophe) {
  switch (c) {
    case '&':
      out += "&amp;";
      return true;
    case '<':
      out += "&lt;";
      return true;
    case '>':
      out += "&gt;";
      return true;
    case '"':
      out += "&quot;";
      return true;
    case '\'':
      out += apostrophe;
      return true;
    default:
      return false;
  }
}

}  // namespace cli
