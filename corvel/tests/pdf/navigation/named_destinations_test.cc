// Named destinations looked up as readers do: /Dests first, then the name
// tree, down the kids whose limits take the name, with broken trees read as
// far as they go.

#include "pdf/navigation/named_destinations.h"

#include <gtest/gtest.h>

#include <string>

#include "support/page_tree_file.h"

namespace corvel::pdf {
namespace {

using testing::PageTreeFile;

// What `key` stands for in a one-page file whose catalog holds `catalog`
// (object 5 is the page, `object` object 6): the
// destination as PDF text, "none" where there is none.
std::string looked_up(const std::string& catalog, const std::string& key,
                      const std::string& object = "") {
  PageTreeFile file;
  const std::uint32_t root = file.reserve();
  const std::uint32_t page = file.page(root, 1);
  if (!object.empty()) file.add(object);
  file.pages_node(root, {page}, "1");
  const cos::Document doc = testing::open_bytes(file.finish(root, catalog));
  const NamedDestinations names(doc);
  const std::optional<cos::Object> found = names.find(key);
  return found ? testing::flat(found->fmt_display()) : "none";
}

TEST(NamedDestinations, FoundWhereReadersLook) {
  struct Case {
    const char* name;
    std::string catalog;
    std::string key;
    std::string want;
    std::string object = "";
  };
  const std::string dests = "/Dests << /a [5 0 R /Fit] /b << /D [5 0 R /XYZ 1 2 0] >> >>";
  const std::string tree =
      "/Names << /Dests << /Kids [<< /Limits [(a) (c)] /Names [(a) [5 0 R /FitH 10] (c) 6 0 R] "
      ">> << /Limits [(d) (f)] /Names [(e) [5 0 R /FitV 20]] >>] >> >>";
  for (const Case& c : {
           Case{"a name of /Dests", dests, "a", "[5 0 R /Fit]"},
           Case{"a dictionary's /D", dests, "b", "[5 0 R /XYZ 1 2 0]"},
           Case{"a name neither has", dests, "z", "none"},
           Case{"the first leaf", tree, "a", "[5 0 R /FitH 10]"},
           Case{"the second leaf", tree, "e", "[5 0 R /FitV 20]"},
           Case{"a value by reference", tree, "c", "[5 0 R /FitB]", "[5 0 R /FitB]"},
           Case{"a key the limits leave out", tree, "b", "none"},
           Case{"/Dests before the tree", dests + " " + tree, "a", "[5 0 R /Fit]"},
           Case{"the tree where /Dests lacks it", dests + " " + tree, "e", "[5 0 R /FitV 20]"},
           // Limits that lie do not hide a key from readers that search on.
           Case{"limits turned around",
                "/Names << /Dests << /Kids [<< /Limits [(z) (a)] /Names [(k) [5 0 R /Fit]] >>] >> "
                ">>",
                "k", "[5 0 R /Fit]"},
           Case{"a key twice in one leaf",
                "/Names << /Dests << /Names [(k) [5 0 R /FitH 1] (k) [5 0 R /FitH 2]] >> >>", "k",
                "[5 0 R /FitH 1]"},
           Case{"a value that is no destination", "/Names << /Dests << /Names [(k) 12] >> >>", "k",
                "none"},
           // A tree that lists itself is read once.
           Case{"a cyclic tree", "/Names << /Dests 6 0 R >>", "q", "none",
                "<< /Kids [6 0 R] /Names [(k) [5 0 R /Fit]] >>"},
           Case{"the key of a cyclic tree", "/Names << /Dests 6 0 R >>", "k", "[5 0 R /Fit]",
                "<< /Kids [6 0 R] /Names [(k) [5 0 R /Fit]] >>"},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(looked_up(c.catalog, c.key, c.object), c.want);
  }
}

// However many names a file's links look up, a tree without limits costs
// one first walk and a bounded share per name, not a whole walk each.
TEST(NamedDestinations, TreeWithoutLimitsStaysWithinBudget) {
  // 300 kids of 400 leaves each, without limits; the last leaf holds (k).
  PageTreeFile file;
  const std::uint32_t root = file.reserve();
  const std::uint32_t page = file.page(root, 1);
  file.pages_node(root, {page}, "1");
  const std::uint32_t top = file.reserve();
  const std::string catalog = "/Names << /Dests " + PageTreeFile::ref(top) + " >>";
  const std::string dest = "[" + PageTreeFile::ref(page) + " /Fit]";
  std::string kids;
  for (int i = 0; i < 300; ++i) {
    std::string leaves;
    for (int j = 0; j < 400; ++j) {
      leaves +=
          "<< /Names [(" + std::string(i == 299 && j == 399 ? "k" : "x") + ") " + dest + "] >> ";
    }
    kids += PageTreeFile::ref(file.add("<< /Kids [" + leaves + "] >>")) + " ";
  }
  file.set(top, "<< /Kids [" + kids + "] >>");
  const cos::Document doc = testing::open_bytes(file.finish(root, catalog));
  const NamedDestinations names(doc);
  // Found on the way: the first leaf.
  EXPECT_TRUE(names.find("x").has_value());
  EXPECT_LE(names.nodes_read(), 3U);
  // Past the budget: the key is there, but too far to be read.
  EXPECT_FALSE(names.find("k").has_value());
  const std::size_t first_walk = kDestinationTreeNodesAtStart + 2 * kDestinationTreeNodesPerName;
  EXPECT_LE(names.nodes_read(), first_walk);
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(names.find("m" + std::to_string(i)).has_value());
  EXPECT_LE(names.nodes_read(), first_walk + 100 * kDestinationTreeNodesPerName);
  // A name looked up again costs nothing.
  const std::size_t read = names.nodes_read();
  EXPECT_FALSE(names.find("k").has_value());
  EXPECT_EQ(names.nodes_read(), read);
}

}  // namespace
}  // namespace corvel::pdf
