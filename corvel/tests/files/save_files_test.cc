/*
 * Checks the file steps that a save is built from. They cover choosing a temporary name beside the
 * target, copying a known number of bytes from a source to a sink, mapping write errors, renaming
 * one file over another and removing a leftover. The copy runs on in-memory sources and sinks,
 * some of which fail on purpose, while renaming and removing use real files. Path display is
 * tested here too, since paths may hold bytes that aren't UTF-8.
 */
#include "files/save_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/failing_source.h"
#include "support/save_fakes.h"
#include "support/temp_folder.h"
#include "text/path_display.h"

namespace corvel {
namespace {

TEST(TempSiblingPath, KeepsFolderStemAndExtension) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The random part goes before the last dot, so "a.b.pdf" keeps "a.b" as its stem. A name such as
  // ".config" is all stem and gets it at the end, while "x." has a lone dot as its extension.
  for (const Case& c :
       {Case{"/d/report.pdf", "/d/report-abcdefghij.pdf"},
        Case{"/d/a.b.pdf", "/d/a.b-abcdefghij.pdf"}, Case{"notes", "notes-abcdefghij"},
        Case{"/d/.config", "/d/.config-abcdefghij"}, Case{"/d/x.", "/d/x-abcdefghij."}}) {
    SCOPED_TRACE(c.in);
    // The fake returns a fixed name whatever length it is asked for, so the request is recorded
    // and checked separately.
    std::size_t asked = 0;
    const RandomName name = [&asked](std::size_t n) {
      asked = n;
      return std::string("abcdefghij");
    };
    EXPECT_EQ(temp_sibling_path(c.in, name), std::filesystem::path(c.out));
    EXPECT_EQ(asked, kTempNameLength);
  }
}

TEST(CopyFileContents, CopiesExactCountAcrossChunks) {
  // The data runs past two chunks, and the "y" on the first byte of the second would show up a
  // chunk that was repeated, skipped or misplaced. Copying five bytes fewer than there are checks
  // that the last read stops at the count.
  std::string data(kCopyChunk * 2 + 17, 'x');
  data[kCopyChunk] = 'y';
  MemorySource source(data);
  std::string out;
  StringSink sink(out);
  ASSERT_TRUE(copy_file_contents(source, sink, data.size() - 5).has_value());
  EXPECT_EQ(out, data.substr(0, data.size() - 5));
}

TEST(CopyFileContents, FailuresKeepWhatWasCopied) {
  {
    MemorySource source("short");
    std::string out;
    StringSink sink(out);
    // The source ends after 5 of the 10 bytes asked for. That is an error and not a short success,
    // though the 5 bytes stay in the output.
    Result<void> r = copy_file_contents(source, sink, 10);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), ErrorKind::UnexpectedEof);
    EXPECT_EQ(out, "short");
  }
  {
    testing::FailingSource source("abc");
    std::string out;
    StringSink sink(out);
    EXPECT_EQ(copy_file_contents(source, sink, 10).error().render(), "read failed");
  }
  {
    MemorySource source("abcdef");
    testing::FailingSink sink(2);
    EXPECT_FALSE(copy_file_contents(source, sink, 6).has_value());
  }
  {
    testing::FailingSource source("");
    std::string out;
    StringSink sink(out);
    EXPECT_TRUE(copy_file_contents(source, sink, 0).has_value()) << "a count of 0 reads nothing";
  }
}

TEST(WriteErrorFromErrno, ReadOnlyDescriptorCountsAsPermissionDenied) {
  // Writing to a descriptor that is open only for reading gives EBADF, which is why it is grouped
  // with EACCES here.
  EXPECT_EQ(write_error_from_errno(EBADF).kind(), ErrorKind::PermissionDenied);
  EXPECT_EQ(write_error_from_errno(EACCES).kind(), ErrorKind::PermissionDenied);
  EXPECT_EQ(write_error_from_errno(ENOSPC).kind(), ErrorKind::Other);
  // Other callers of the errno mapping are not affected.
  EXPECT_EQ(Error::from_errno(EBADF).kind(), ErrorKind::Other);
}

TEST(PathDisplay, ReplacesBytesThatAreNotUtf8) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  // EF BF BD is the UTF-8 form of the replacement character U+FFFD. Some literals are split
  // because the "b" or "A" that follows is a hex digit and would be read as part of the escape. F4
  // 90 80 80 would lie above U+10FFFF, the last code point, so its four bytes give four
  // replacements.
  const Case cases[] = {
      {"plain/steps.json", "plain/steps.json"},
      {"/tmp/caf\xC3\xA9.pdf", "/tmp/caf\xC3\xA9.pdf"},
      {"\xF0\x9F\x93\x84.json", "\xF0\x9F\x93\x84.json"},
      {"/tmp/a\xFF"
       "b.pdf",
       "/tmp/a\xEF\xBF\xBD"
       "b.pdf"},
      {"/tmp/\xC3", "/tmp/\xEF\xBF\xBD"},                        // cut short
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      // Each byte of a broken sequence is replaced on its own.
      {"\xE2\x82"
       "A",
       "\xEF\xBF\xBD\xEF\xBF\xBD"
       "A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_display(std::string(c.in)), c.out) << c.in;
  }
}

TEST(RenameOver, ReplacesTargetOrNamesBothPaths) {
  const corvel::testing::TempFolder folder("rename_over");
  const std::filesystem::path& dir = folder.path();
  std::ofstream(dir / "a") << "new";
  std::ofstream(dir / "b") << "old";
  ASSERT_TRUE(rename_over(dir / "a", dir / "b").has_value());
  std::ifstream in(dir / "b");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "new");
  EXPECT_FALSE(std::filesystem::exists(dir / "a"));

  // A missing source must leave a clear trace: the kind comes from the system's error, and the
  // outermost text names both paths.
  Result<void> missing = rename_over(dir / "gone", dir / "b");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), ErrorKind::NotFound);
  EXPECT_EQ(missing.error().chain().front(),
            "rename(" + (dir / "gone").string() + ", " + (dir / "b").string() + ")");
  remove_partial_file(dir / "b");
  EXPECT_FALSE(std::filesystem::exists(dir / "b"));
  remove_partial_file(dir / "b");  // already gone: nothing to do, no failure
}

}  // namespace
}  // namespace corvel
