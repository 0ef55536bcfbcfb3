/*
 * Checks the error types and the Result that carries them. An Error is a chain of texts with the
 * root cause beneath the contexts added later; chain() lists them from the outermost inwards and
 * render() joins them with colons. Some calls add a new link, while others, such as
 * prefix_outermost and name_file, change the text of an existing one, and the tests keep these two
 * effects apart. Result is tested for values, for errors and for error types other than Error.
 */
#include "errors/error.h"

#include <gtest/gtest.h>

#include "errors/encrypted_input.h"
#include "errors/result.h"

namespace corvel {
namespace {

TEST(PdfError, Messages) {
  struct Case {
    PdfError error;
    std::string message;
  };
  const Case cases[] = {
      {PdfError::encrypted(), "The file is encrypted."},
      {PdfError::unimplemented("/Filter /DCTDecode"),
       "/Filter /DCTDecode is not implemented.  Please contact support."},
      {PdfError::type_mismatch("number", "/name"), "Type mismatch. Expected number, found /name."},
      {PdfError::bad_name_tree(), "Bad name tree."},
      {PdfError::type_mismatch_at("/Root/Pages", "Dictionary", "array"),
       "Type mismatch at /Root/Pages. Expected Dictionary, found array."},
      {PdfError::type_mismatch_at("", "number", "null"),
       "Type mismatch at . Expected number, found null."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.message(), c.message);
  }
}

TEST(Error, ChainOutermostFirst) {
  // Each context goes in front of what is there, so the one added last comes first, while the kind
  // stays that of the root cause.
  Error e = Error::io(ErrorKind::NotFound, "No such file or directory (os error 2)")
                .context("Opening a.pdf")
                .context("Reading run");
  EXPECT_EQ(e.chain(), (std::vector<std::string>{"Reading run", "Opening a.pdf",
                                                 "No such file or directory (os error 2)"}));
  EXPECT_EQ(e.kind(), ErrorKind::NotFound);
  // With no text given, the message is made from the kind alone.
  EXPECT_EQ(Error::io(ErrorKind::InvalidInput).render(), "invalid input parameter");
  EXPECT_EQ(Error::pdf(PdfError::encrypted()).context("Opening x").render(),
            "Opening x: The file is encrypted.");
}

TEST(Error, PrefixOfTheOutermostText) {
  Error bare = Error::pdf(PdfError::encrypted());
  // The prefix goes into the existing text, so the chain still has one element; context() would
  // have made it two.
  bare.prefix_outermost("book.pdf");
  EXPECT_EQ(bare.chain(), (std::vector<std::string>{"book.pdf: The file is encrypted."}));
  Error held = Error::io(ErrorKind::InvalidData).context("page 2: /MediaBox");
  held.prefix_outermost("book.pdf");
  EXPECT_EQ(held.outermost(), "book.pdf: page 2: /MediaBox");
  // Only the context in front took the prefix; the root cause keeps its text.
  EXPECT_EQ(held.chain().back(), "invalid data");
}

// A page named by its place in a document can be named again by the file
// it came from, in the text its label went into, even when a context was
// added since; that names the file, so name_file adds nothing more.
TEST(Error, APageNamedAgainByItsFile) {
  Error root = Error::io(ErrorKind::InvalidData, "invalid LZW code");
  // The label counts pages from 1 and the number beside it from 0, so "page 6" goes with 5.
  root.name_page("page 6", 5);
  EXPECT_EQ(root.named_page(), 5u);
  root.rename_page("body.pdf: page 2");
  root.name_file("cover.pdf");
  EXPECT_EQ(root.render(), "body.pdf: page 2: invalid LZW code");
  // Renaming also clears the recorded page number.
  EXPECT_FALSE(root.named_page().has_value());

  Error entry = Error::pdf(PdfError::encrypted()).context("/MediaBox");
  entry.name_page("page 1", 0);
  // This context puts the page label in the second link, so rename_page has to change the link
  // that holds the label and not simply the outermost one.
  entry.add_context("Reading");
  entry.rename_page("b.pdf: page 7");
  EXPECT_EQ(entry.chain(), (std::vector<std::string>{"Reading", "b.pdf: page 7: /MediaBox",
                                                     "The file is encrypted."}));
  EXPECT_TRUE(entry.names_file());

  Error unnamed = Error::msg("odd");
  // No page was named here, so this changes nothing and doesn't count as naming a file; name_file
  // still adds its prefix afterwards.
  unnamed.rename_page("b.pdf: page 7");
  unnamed.name_file("a.pdf");
  EXPECT_EQ(unnamed.render(), "a.pdf: odd");
}

// The advice stays beneath the root cause whatever is put in front of the
// fault, and only the report's chain holds it: the one-line texts the log
// and the manifest take are the fault's own.
TEST(Error, AdviceBeneathTheRootCause) {
  Error locked = encrypted_refusal();
  // Both prefixes go into the one fault text, the later one in front, so the chain stays at two
  // links: the fault and the advice.
  locked.name_file("book.pdf");
  locked.prefix_outermost("step 1 (Flip)");
  EXPECT_EQ(locked.chain(), (std::vector<std::string>{"step 1 (Flip): book.pdf: encrypted",
                                                      std::string(kDecryptAdvice)}));
  EXPECT_EQ(locked.outermost(), "step 1 (Flip): book.pdf: encrypted");
  EXPECT_EQ(locked.render(), "step 1 (Flip): book.pdf: encrypted");

  const Error read = encrypted_file_error().context("Reading book.pdf");
  EXPECT_EQ(read.chain(), (std::vector<std::string>{"Reading book.pdf", "The file is encrypted.",
                                                    std::string(kDecryptAdvice)}));
  EXPECT_EQ(read.render(), "Reading book.pdf: The file is encrypted.");
  ASSERT_NE(read.pdf_error(), nullptr);
  // The typed cause can still be reached through the context, so a caller can recognise an
  // encrypted file without comparing texts.
  EXPECT_NE(read.pdf_error()->get_if<PdfError::Encrypted>(), nullptr);
}

// Gives the tests both outcomes from one function: 8 succeeds with 4, while 3 fails. The value and
// the error both convert to Result on return.
Result<int> half(int v) {
  if (v % 2 != 0) return Error::msg("odd");
  return v / 2;
}

TEST(Result, ValueAndErrorWithContext) {
  Result<int> good = half(8);
  ASSERT_TRUE(good.has_value());
  EXPECT_EQ(*good, 4);
  Result<int> bad = half(3).context("halving");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().render(), "halving: odd");
  EXPECT_EQ(bad.value_or(-1), -1);
  Result<void> done = ok();
  EXPECT_TRUE(done.has_value());
}

TEST(Result, OtherErrorTypesKeepTheirOwnError) {
  // The string can't be the int value, so it becomes the error.
  Result<int, std::string> bad = std::string("no digits");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "no digits");
  Result<void, std::string> failed = std::string("late");
  EXPECT_EQ(failed.error(), "late");
}

}  // namespace
}  // namespace corvel
