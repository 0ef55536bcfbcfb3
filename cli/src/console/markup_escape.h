#pragma once
// The characters that are markup in both XML and HTML, written as
// references that both read.

#include <string>
#include <string_view>

namespace cli {

// Appends the reference of `c` when it is one of the five markup
// characters: &amp; &lt; &gt; &quot;, and the apostrophe as `apostrophe`
// (HTML 4 has no &apos;). False, and nothing appended, for any other.
bool append_markup_reference(std::string& out, char c, std::string_view apostrophe);

}  // namespace cli
