/*
 * Builds two complete HTML pages as strings, the licence agreement and the open-source notices.
 * Both follow one frame: page_start opens the document up to the body, the page function appends
 * its content, and kPageEnd closes it. Text from AppInfo and the notice tables goes through
 * escape_html exactly once, while the constant fragments are already markup and are appended as
 * they stand.
 */
#include "console/html_pages.h"

#include <vector>

#include "console/markup_escape.h"
#include "console/notice_texts.h"

namespace cli {
namespace {

constexpr std::string_view kStyle =
    "<style>\n"
    "body { font-family: sans-serif; max-width: 50em; margin: 2em auto; padding: 0 1em;"
    " line-height: 1.5; }\n"
    "pre { white-space: pre-wrap; background: #f4f4f4; padding: 1em; }\n"
    "@media (prefers-color-scheme: dark) {\n"
    "  body { background: #1e1e1e; color: #ddd; }\n"
    "  pre { background: #2a2a2a; }\n"
    "  a { color: #8ab4f8; }\n"
    "}\n"
    "</style>\n";

// Takes the title as plain text and escapes it here, so callers must not escape it first. The body
// is left open for the caller, who has to finish with kPageEnd.
std::string page_start(std::string_view title) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
  out += escape_html(title);
  out += "</title>\n";
  out += kStyle;
  out += "</head>\n<body>\n";
  return out;
}

constexpr std::string_view kPageEnd = "</body>\n</html>\n";

// Ready markup, appended without escaping: a literal < or & in new wording has to be written as a
// reference by hand.
constexpr std::string_view kEulaBody =
    "<p>This agreement is between you and the makers of this software. By installing, copying or"
    " using the software you accept it. If you do not accept it, do not use the software.</p>\n"
    "<h2>1. What you may do</h2>\n"
    "<p>You may install and use the software on any number of computers, for your own work and"
    " for the work you do for others, including commercial print and cutting jobs.</p>\n"
    "<h2>2. What you may not do</h2>\n"
    "<p>You may not sell, rent or lend the software itself, or pass it off as your own. The"
    " open-source libraries inside it stay under their own licences, which the command"
    " <code>tavelkin open-source</code> shows; nothing here limits the rights those licences"
    " give you.</p>\n"
    "<h2>3. Your files</h2>\n"
    "<p>The software reads the files you name and writes new files beside them or where you say."
    " It does not send your files or information about them anywhere. Check every result before"
    " you print or cut it: you are responsible for the jobs you run.</p>\n"
    "<h2>4. No warranty</h2>\n"
    "<p>The software is provided \"as is\", without warranty of any kind, express or implied,"
    " including fitness for a particular purpose. The makers are not liable for any damage, lost"
    " material, lost time or lost profit that comes from using it or from being unable to use"
    " it, as far as the law allows.</p>\n"
    "<h2>5. Ending</h2>\n"
    "<p>This agreement ends when you stop using the software and delete every copy of it. It"
    " also ends if you break it.</p>\n";

// The libraries under one licence text, joined for the section heading.
std::string libraries_of_text(std::size_t text_index) {
  std::string names;
  // Scans the whole table for each text, so libraries sharing a text end up in one heading, in
  // table order: "A (package a), B (package b)".
  for (const NoticeLibrary& library : notice_libraries()) {
    if (library.text_index != text_index) continue;
    if (!names.empty()) names += ", ";
    names += escape_html(library.name);
    names += " (package ";
    names += escape_html(library.package);
    names += ")";
  }
  return names;
}

}  // namespace

// Looks at each input character once, so the & of an appended reference is not escaped again.
// "a<b" becomes "a&lt;b", but text that is already escaped changes: "&amp;" becomes "&amp;amp;".
std::string escape_html(std::string_view text) {
  std::string out;
  // Only a lower bound, since references are longer than the character they replace.
  out.reserve(text.size());
  for (char c : text) {
    if (!append_markup_reference(out, c, "&#39;")) out += c;
  }
  return out;
}

std::string eula_page(const AppInfo& info) {
  std::string out = page_start(info.name + " End User License Agreement");
  out += "<h1>" + escape_html(info.name) + " End User License Agreement</h1>\n";
  out += kEulaBody;
  out += kPageEnd;
  return out;
}

// Lists every library with a link first, then prints each licence text once.
std::string open_source_page(const AppInfo& info) {
  std::string out = page_start(info.name + " open-source notices");
  out += "<h1>Open-source libraries used by " + escape_html(info.name) + "</h1>\n";
  out += "<p>" + escape_html(info.name) + " " + escape_html(info.version) +
         " is built with the libraries below. Each section gives a licence text as it is"
         " shipped with the library, and the libraries under it.</p>\n<ul>\n";
  for (const NoticeLibrary& library : notice_libraries()) {
    // The link target and the section id below are both made from the text index and must keep the
    // same form: a library with index 2 links to "#licence-2". Libraries sharing a text lead to
    // the same section.
    out += "<li><a href=\"#licence-" + std::to_string(library.text_index) + "\">" +
           escape_html(library.name) + "</a></li>\n";
  }
  out += "</ul>\n";
  for (std::size_t i = 0; i < notice_texts().size(); ++i) {
    out += "<h2 id=\"licence-" + std::to_string(i) + "\">" + libraries_of_text(i) + "</h2>\n";
    // Escaped inside <pre>, the text keeps its own line breaks and shows its angle brackets
    // literally.
    out += "<pre>" + escape_html(notice_texts()[i]) + "</pre>\n";
  }
  out += kPageEnd;
  return out;
}

}  // namespace cli
