#include "console/html_pages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "console/notice_texts.h"

namespace cli {
namespace {

TEST(HtmlPages, Escape) {
  EXPECT_EQ(escape_html("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
  EXPECT_EQ(escape_html("plain"), "plain");
}

TEST(HtmlPages, NoticesCarryTheShippedCopyrightTextsOfEveryLibrary) {
  const AppInfo info{"Tavelkin", "6.277"};
  const std::string page = open_source_page(info);
  ASSERT_FALSE(notice_libraries().empty());
  for (const NoticeLibrary& library : notice_libraries()) {
    SCOPED_TRACE(library.package);
    EXPECT_NE(page.find(escape_html(library.name)), std::string::npos);
    std::ifstream in("/usr/share/doc/" + std::string(library.package) + "/copyright",
                     std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that cannot be opened also gives empty text, so a missing package stops the test
    // here.
    ASSERT_FALSE(text.str().empty());
    EXPECT_EQ(notice_texts()[library.text_index], text.str());
    EXPECT_NE(page.find("<pre>" + escape_html(text.str()) + "</pre>"), std::string::npos);
  }
  // "</html>\n" is 8 characters long, so finding its last occurrence at size - 8 means the page
  // ends with it.
  EXPECT_EQ(page.rfind("</html>\n"), page.size() - 8);
}

TEST(HtmlPages, EulaIsAWholePage) {
  const std::string page = eula_page(AppInfo{"Tavelkin", "6.277"});
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find("<h1>Tavelkin End User License Agreement</h1>"), std::string::npos);
  EXPECT_EQ(page.rfind("</html>\n"), page.size() - 8);
}

}  // namespace
}  // namespace cli
