#include "pdf/pages/page_tree_build.h"

#include <algorithm>
#include <string>

#include "cos/mutation/path_mutate.h"

namespace corvel::pdf {

namespace {

// Kids per /Pages node of a built tree.
constexpr std::size_t kKidsPerNode = 10;

// Numbers for the /Pages nodes of a new tree: those of the nodes of the
// tree it replaces first, the old root's for the new root, then new ones.
// Old nodes left as they were would stay in the document where nothing
// reaches them, and go into every save.
class NodeNumbers {
 public:
  explicit NodeNumbers(std::vector<cos::Id> reused) : reused_(std::move(reused)) {}
  cos::Id take(cos::Document& doc, bool root) {
    if (root && !reused_.empty()) return reused_.front();
    if (next_ < reused_.size()) return reused_[next_++];
    return doc.reserve_object_number();
  }

 private:
  std::vector<cos::Id> reused_;
  std::size_t next_ = 1;  // the first is the root's
};

// One level up: the entries ten at a time under new /Pages nodes, each
// entry stored with its /Parent. A lone last entry is carried up as it is,
// except when it is the whole starting list (a one-page tree still gets its
// node); `chunks` counts the chunks of the whole build for that. With
// `root` the level makes the root (it holds ten entries or fewer).
std::vector<PageTreeNode> grow_level(cos::Document& doc, std::vector<PageTreeNode>& level,
                                     std::uint64_t& chunks, NodeNumbers& numbers, bool root) {
  std::vector<PageTreeNode> next;
  next.reserve(level.size() / kKidsPerNode + 1);
  for (std::size_t start = 0; start < level.size(); start += kKidsPerNode) {
    const std::size_t end = std::min(start + kKidsPerNode, level.size());
    ++chunks;
    if (end - start == 1 && end == level.size() && chunks >= 2) {
      next.push_back(std::move(level[start]));
      continue;
    }
    const cos::Id node_id = numbers.take(doc, root);
    std::uint64_t sum = 0;
    cos::Array kids;
    for (std::size_t i = start; i < end; ++i) {
      PageTreeNode& entry = level[i];
      const std::uint64_t added = sum + entry.count;
      sum = added < sum ? UINT64_MAX : added;
      entry.dictionary.insert(cos::Name::from_bytes("Parent"), cos::Object(node_id));
      doc.set_object(entry.id, cos::Object(std::move(entry.dictionary)));
      kids.push(cos::Object(entry.id));
    }
    cos::Dictionary node{
        {cos::Name::from_bytes("Type"), cos::Object::name("Pages")},
        {cos::Name::from_bytes("Count"), cos::Object::number(static_cast<double>(sum))},
        {cos::Name::from_bytes("Kids"), cos::Object(std::move(kids))}};
    next.push_back(PageTreeNode{node_id, std::move(node), sum});
  }
  return next;
}

PageTreeRoot root_of(std::vector<PageTreeNode>& level) {
  return PageTreeRoot{cos::Object(std::move(level.front().dictionary)), level.front().id};
}

}  // namespace

Result<PageTreeRoot> grow_page_tree(cos::Document& doc, std::vector<PageTreeNode> nodes,
                                    std::vector<cos::Id> reused) {
  if (nodes.empty()) return Error::io(ErrorKind::InvalidInput, "a page tree needs a page");
  NodeNumbers numbers(std::move(reused));
  std::uint64_t chunks = 0;
  std::vector<PageTreeNode> level = std::move(nodes);
  do {
    level = grow_level(doc, level, chunks, numbers, level.size() <= kKidsPerNode);
  } while (level.size() >= 2);
  return root_of(level);
}

PageTreeRoot grow_page_tree_behind(cos::Document& doc, PageTreeNode first, std::size_t height,
                                   std::vector<PageTreeNode> nodes) {
  NodeNumbers numbers({});
  std::uint64_t chunks = 0;
  std::vector<PageTreeNode> level = std::move(nodes);
  for (std::size_t grown = 0; grown < height && level.size() >= 2; ++grown) {
    level = grow_level(doc, level, chunks, numbers, false);
  }
  level.insert(level.begin(), std::move(first));
  while (level.size() >= 2) {
    level = grow_level(doc, level, chunks, numbers, level.size() <= kKidsPerNode);
  }
  return root_of(level);
}

std::size_t built_tree_height(std::uint64_t pages) {
  std::size_t height = 1;
  for (std::uint64_t reach = kKidsPerNode; reach < pages; reach *= kKidsPerNode) {
    ++height;
    if (reach > UINT64_MAX / kKidsPerNode) break;
  }
  return height;
}

Result<PageTreeRoot> build_page_tree(cos::Document& doc, std::vector<cos::Dictionary> pages) {
  std::vector<PageTreeNode> nodes;
  nodes.reserve(pages.size());
  for (cos::Dictionary& page : pages) {
    nodes.push_back(PageTreeNode{doc.reserve_object_number(), std::move(page), 1});
  }
  return grow_page_tree(doc, std::move(nodes));
}

Result<void> install_page_tree(PageTreeRoot root, cos::Document& doc,
                               std::vector<cos::Object> fields) {
  if (root.first.as_dictionary() == nullptr) {
    return Error::msg("Expected grow_page_tree() to return a dictionary; found " +
                      root.first.fmt_display());
  }
  // Storing a tree that nothing links to would leave the document's pages
  // as they were while reporting success.
  if (!doc.trailer().contains("Root")) {
    return Error::io(ErrorKind::InvalidData,
                     "the document has no /Root to install the page tree " +
                         root.second.to_string() + " in");
  }
  const cos::Id root_id = root.second;
  doc.set_object(root_id, std::move(root.first));
  cos::MutateOptions indirect_only;
  indirect_only.indirect = true;
  return doc.mutate_path(
      {"Root"}, indirect_only, [&](cos::Document& d, cos::Object& catalog) -> Result<void> {
        cos::Dictionary& dict = catalog.make_dictionary();
        dict.insert(cos::Name::from_bytes("Pages"), cos::Object(root_id));
        if (fields.empty()) return ok();
        cos::MutateOptions create_indirect;
        create_indirect.create = true;
        create_indirect.indirect = true;
        return cos::mutate_object_path(
            d, catalog, {"AcroForm", "Fields"}, create_indirect,
            [&](cos::Document&, cos::Object& value) -> Result<void> {
              value = cos::Object(cos::Array(std::move(fields)));
              return ok();
            });
      });
}

Result<void> replace_page_tree(cos::Document& doc, std::vector<cos::Dictionary> pages,
                               std::vector<cos::Object> fields) {
  auto root = build_page_tree(doc, std::move(pages));
  if (!root) return std::move(root).error();
  return install_page_tree(std::move(*root), doc, std::move(fields));
}

Result<void> install_empty_page_tree(cos::Document& doc) {
  const cos::Id id = doc.reserve_object_number();
  cos::Dictionary root{{cos::Name::from_bytes("Type"), cos::Object::name("Pages")},
                       {cos::Name::from_bytes("Count"), cos::Object::number(0)},
                       {cos::Name::from_bytes("Kids"), cos::Object(cos::Array())}};
  return install_page_tree({cos::Object(std::move(root)), id}, doc, {});
}

}  // namespace corvel::pdf
