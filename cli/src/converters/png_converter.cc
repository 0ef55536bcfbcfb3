/*
 * Turns the converter setting into a usable program description, then uses that to rasterize one
 * PDF into page images. Choosing comes first: it fixes the argument style, and the run builds its
 * command line from that style. A run has three stages, each of which can end it with an error:
 * start the child and check its exit status, look for missing fonts in its error output, then list
 * the folder. The images are found by listing, not from what the child reports, so the stem passed
 * in must match the names it writes.
 */
#include "converters/png_converter.h"

#include <algorithm>
#include <cctype>

#include "converters/child_process.h"
#include "cos/objects/number.h"
#include "text/utf8.h"

namespace cli {

using corvel::Error;
using corvel::ErrorKind;
using corvel::Result;
namespace fs = std::filesystem;

namespace {

// Compared with the start of each line, so the same words further along a line do not count.
constexpr std::string_view kMissingFont = "Syntax Error: Couldn't find a font for";

std::string setup_text() {
  const std::string v(kToPngVariable);
  return "Tavelkin's Stickers tool needs a way to convert PDFs to PNGs.\nPlease\n1. Install\n"
         "        Image Magick (https://imagemagick.org/script/download.php) and\n"
         "        Ghostscript (https://ghostscript.com/releases/gsdnld.html)\nor\n"
         "        xpdf command-line tools (https://www.xpdfreader.com/download.html).\n"
         "All are free and open-source.\n2. Set the " +
         v +
         " environment variable to the path to the tool you installed above.\nThis might look "
         "like one of the following:\n    " +
         v + "=/usr/bin/convert\n    " + v + "=magick\n    " + v +
         "=C:\\Program Files\\pdftopng\n3. Run Tavelkin again.\n";
}

// The page number in an image name after the stem: the last run of digits
// ("doc-12.png" and "doc-000012.png" give 12); none sorts first.
std::optional<std::uint64_t> page_number(std::string_view middle) {
  // For "doc-12.png" the middle is "-12": end stays at 3, begin stops at 1, and the digits give 1,
  // then 12.
  std::size_t end = middle.size();
  while (end > 0 && std::isdigit(static_cast<unsigned char>(middle[end - 1])) == 0) --end;
  std::size_t begin = end;
  while (begin > 0 && std::isdigit(static_cast<unsigned char>(middle[begin - 1])) != 0) --begin;
  if (begin == end) return std::nullopt;
  std::uint64_t n = 0;
  for (std::size_t i = begin; i < end; ++i) {
    // Past 19 digits the order no longer matters to any real converter.
    if (n > 999999999999999999ULL) break;
    // The check above leaves n at most 18 digits long here, so the result has at most 19 and fits
    // in 64 bits.
    n = n * 10 + static_cast<std::uint64_t>(middle[i] - '0');
  }
  return n;
}

// Gathers the font names from the converter's error output, each followed by a blank line; an
// empty result means no such line was found. Names are not deduplicated, so a font reported twice
// is listed twice.
std::string missing_fonts(const std::string& captured) {
  std::string list;
  std::size_t start = 0;
  while (start <= captured.size()) {
    std::size_t end = captured.find('\n', start);
    if (end == std::string::npos) end = captured.size();
    std::string_view line(captured.data() + start, end - start);
    // Output with CRLF line ends leaves the '\r' behind after the split at '\n'.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() >= kMissingFont.size() && line.substr(0, kMissingFont.size()) == kMissingFont) {
      std::string_view font = line.substr(kMissingFont.size());
      while (!font.empty() && std::isspace(static_cast<unsigned char>(font.front())) != 0)
        font.remove_prefix(1);
      while (!font.empty() && std::isspace(static_cast<unsigned char>(font.back())) != 0)
        font.remove_suffix(1);
      list += font;
      list += "\n\n";
    }
    // The last line may have no '\n'. Its end was set to the size above, and this is where the
    // loop stops, for empty text too.
    if (end == captured.size()) break;
    start = end + 1;
  }
  return list;
}

}  // namespace

// An unset variable gets the setup instructions, while one that is set but has no file name, such
// as "/usr/bin/", gets an error quoting the value.
Result<PngConverter> choose_converter(const std::optional<std::string>& value) {
  if (!value) return Error::msg(setup_text());
  const fs::path path(*value);
  const std::string stem = path.has_filename() ? path.stem().string() : std::string();
  if (stem.empty()) {
    return Error::msg("Expected " + std::string(kToPngVariable) +
                      " to contain a file name.  Instead, I found " + *value + ".");
  }
  // Only this copy is lowercased for the comparison; the program keeps the value as given, since
  // file names can be case-sensitive. "/opt/PDFtoPNG.exe" is matched as "pdftopng".
  std::string lower = corvel::utf8_lossy(stem);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "magick") return PngConverter{PngConverter::Style::ImageMagick, *value, {"convert"}};
  if (lower == "convert") return PngConverter{PngConverter::Style::ImageMagick, *value, {}};
  if (lower == "pdftopng") return PngConverter{PngConverter::Style::Pdftopng, *value, {}};
  return Error::msg(std::string(kToPngVariable) + " was set to " + *value +
                    ".  I don't know how to use " + *value + " to convert PDFs to PNGs.");
}

std::string density_text(double density) { return corvel::cos::format_number(density); }

Result<std::vector<StickerPng>> stickers_run_converter(const fs::path& folder, const fs::path& pdf,
                                                       double density, std::uint16_t angle,
                                                       bool ignore_missing_fonts,
                                                       const PngConverter& converter) {
  // The listing below filters by this stem, and both styles derive their output name from the same
  // PDF name, which keeps the two in step.
  const std::string stem = pdf.has_stem() ? pdf.stem().string() : std::string("doc");
  const std::string d = density_text(density);
  std::vector<std::string> args = converter.leading_args;
  ChildOptions options;
  options.folder = folder;
  if (converter.style == PngConverter::Style::ImageMagick) {
    fs::path out = pdf.filename();
    out.replace_extension("png");
    // ImageMagick applies the density while it reads the PDF, so the option has to stand before
    // the input file.
    args.emplace_back("-density");
    args.push_back(d);
    args.push_back(pdf.string());
    for (const char* a :
         {"-alpha", "background", "-channel", "RGBA", "-define", "png:format=png32", "-define",
          "png:compression-filter=1", "-define", "png:compression-level=0"}) {
      args.emplace_back(a);
    }
    // A bare file name, without the folder. ImageMagick adds page numbers itself when there are
    // several pages, so "doc.png" can become "doc-0.png" and "doc-1.png".
    args.push_back(out.string());
    options.null_stdin = true;
  } else {
    for (const char* a : {"-alpha", "-r"}) args.emplace_back(a);
    args.push_back(d);
    args.push_back(pdf.string());
    // This converter takes a root for the output names instead of a full file name, and adds the
    // page number and ".png" to it.
    args.push_back(stem);
    // The missing-font check below reads this text.
    options.capture_stderr = true;
  }

  auto run = run_child(converter.program, args, options);
  if (!run) return std::move(run).error();
  // A child that ran but failed is reported with its folder and quoted command line, so the user
  // can repeat the call by hand.
  if (run->exit_code != 0) {
    return Error::msg("Failed " + folder.string() + "$ " +
                      quoted_command_line(converter.program, args) + "\n" +
                      corvel::utf8_lossy(run->captured_stderr));
  }
  // Reached only after exit status 0: missing fonts fail the run even though the converter itself
  // counted it a success.
  if (converter.style == PngConverter::Style::Pdftopng && !ignore_missing_fonts) {
    const std::string list = missing_fonts(corvel::utf8_lossy(run->captured_stderr));
    if (!list.empty()) {
      return Error::msg(
                 "The following fonts need to be embedded into the document.\nOr, set \n    "
                 "\"ignoreMissingFonts\": true,\nin Steps.json to suppress this error.\n" +
                 list)
          .context(quoted_command_line(pdf.filename().string(), {}));
    }
  }

  // Listed by literal prefix and suffix: the folder holds only this run's
  // files, and no name is read as a pattern.
  struct Found {
    std::optional<std::uint64_t> number;
    std::string name;
  };
  std::vector<Found> found;
  std::error_code ec;
  // A failure to open or advance ends the loop with the code left in ec, which is checked after
  // it, so a partly read folder is never taken for a full list.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The length test comes first so the suffix comparison cannot start before the name does, and
    // so the stem and ".png" cannot overlap. "doc.png" just passes, with an empty middle and so no
    // page number.
    if (name.size() < stem.size() + 4 || name.compare(0, stem.size(), stem) != 0 ||
        name.compare(name.size() - 4, 4, ".png") != 0) {
      continue;
    }
    found.push_back(
        {page_number(std::string_view(name).substr(stem.size(), name.size() - stem.size() - 4)),
         name});
  }
  if (ec) return Error::from_errno(ec.value()).context("Listing " + folder.string());
  // Comparing numbers puts 9 before 10, where plain text order would not. The name breaks ties, so
  // the result does not depend on the order the folder is listed in.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    if (a.number != b.number) return a.number < b.number;
    return a.name < b.name;
  });
  std::vector<StickerPng> pngs;
  for (std::size_t i = 0; i < found.size(); ++i) {
    // The index is the position in the sorted list, not the number in the name: images numbered 1,
    // 2 and 5 become pages 0, 1 and 2.
    pngs.push_back({folder / found[i].name, static_cast<std::uint32_t>(i), angle});
  }
  return pngs;
}

}  // namespace cli
